// Which colours a conversion gives a picture: a file's own XIMG palette by default, the module's
// on request, the module's with a one-line reason when the file's cannot be used, and what each
// output format does with a monochrome picture in colours other than white and black.
#include "tool_test.h"

#include <algorithm>

namespace {

using namespace gemimg::testsupport;
using gemimg::tooltest::Colour;
using gemimg::tooltest::ReadImage;

// "XIMG", colour model 0, then the entries as the file's words (0 to 1000).
std::vector<uint16_t> ximgWords(const std::vector<std::array<uint16_t, 3>> &entries,
                                uint16_t model = 0) {
    std::vector<uint16_t> words = {0x5849, 0x4D47, model};
    for (const auto &e : entries)
        words.insert(words.end(), e.begin(), e.end());
    return words;
}

// A 12 x 2 monochrome file of both bits, with the extension after its 8 header words. Row 0:
// file bits 1100 0000 1111; row 1: the complement.
std::vector<uint8_t> monoFile(const std::vector<uint16_t> &extension) {
    GemImage image;
    image.header = headerFor(Layout::Mono, 12, 2, 1);
    image.header.fillerWords = extension;
    image.header.headerWords = static_cast<uint16_t>(8 + extension.size());
    image.rows = {byteRow({0xC0, 0xF0}), byteRow({0x3F, 0x0F})};
    return encodeFile(image);
}

// A 16 x 1 four-plane file whose pixel x holds the file value x.
std::vector<uint8_t> planarFile(const std::vector<uint16_t> &extension) {
    GemImage image;
    image.header = headerFor(Layout::Planar16, 16, 1, 4);
    image.header.fillerWords = extension;
    image.header.headerWords = static_cast<uint16_t>(8 + extension.size());
    std::vector<uint8_t> values(16);
    for (uint8_t x = 0; x < 16; ++x)
        values[x] = x;
    image.rows = planarScanLine(image.header, values);
    return encodeFile(image);
}

// Entry v is (v * 60, 1000 - v * 60, 500): every entry distinct.
std::vector<std::array<uint16_t, 3>> rampPalette(std::size_t count) {
    std::vector<std::array<uint16_t, 3>> palette;
    for (std::size_t v = 0; v < count; ++v)
        palette.push_back(
            {static_cast<uint16_t>(v * 60), static_cast<uint16_t>(1000 - v * 60), 500});
    return palette;
}

Colour level(const std::array<uint16_t, 3> &words) {
    auto l = [](uint16_t w) {
        return static_cast<uint8_t>((std::min<uint32_t>(w, 1000) * 255 + 500) / 1000);
    };
    return {l(words[0]), l(words[1]), l(words[2])};
}

const Colour kRed{255, 0, 0};
const Colour kBlue{0, 0, 255};

class Palettes : public ToolTest {
  protected:
    // Converts and reads back; the run must succeed.
    ReadImage convert(const std::string &input, const std::string &output,
                      const std::vector<std::string> &options = {}) {
        std::vector<std::string> argv = {"convert", input, path(output)};
        argv.insert(argv.end(), options.begin(), options.end());
        last_ = gemimg(argv);
        EXPECT_TRUE(last_.exited && last_.status == 0) << last_.describe();
        return gemimg::tooltest::readImage(path(output));
    }
    gemimg::tooltest::RunResult last_;
};

TEST_F(Palettes, AFourPlaneFileIsInItsOwnColoursUnlessTheModulesAreAskedFor) {
    const auto palette = rampPalette(16);
    const std::string input = writeFile("in.img", planarFile(ximgWords(palette)));

    const ReadImage own = convert(input, "own.png");
    EXPECT_EQ(last_.errors, "");
    ASSERT_EQ(own.width, 16u);
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(own.at(x, 0), level(palette[x])) << x;
    // The indexes stay what the module delivered: the complement of the file's value.
    EXPECT_EQ(own.indexes[0], 15);
    EXPECT_EQ(own.indexes[15], 0);
    EXPECT_EQ(convert(input, "own.ppm").colours, own.colours);

    const ReadImage module = convert(input, "module.png", {"--palette", "module"});
    EXPECT_EQ(last_.errors, "");
    EXPECT_EQ(module.indexes, own.indexes);
    EXPECT_EQ(module.at(0, 0), (Colour{255, 255, 255})); // index 15 in the module's colours
    EXPECT_EQ(module.at(15, 0), (Colour{0, 0, 0}));
}

TEST_F(Palettes, AMonochromeFileInTwoColours) {
    // File value 0 red, 1 blue; row 0 is file bits 1100 0000 1111.
    const std::string input =
        writeFile("in.img", monoFile(ximgWords({{1000, 0, 0}, {0, 0, 1000}})));
    const std::vector<Colour> row0 = {kBlue, kBlue, kRed,  kRed,  kRed,  kRed,
                                      kRed,  kRed,  kBlue, kBlue, kBlue, kBlue};

    const ReadImage png = convert(input, "out.png");
    EXPECT_EQ(png.pngColourType, 3); // a palette image, 1 bit deep
    EXPECT_EQ(png.pngBitDepth, 1);
    EXPECT_EQ(std::vector<Colour>(png.colours.begin(), png.colours.begin() + 12), row0);
    EXPECT_EQ(last_.errors, "");

    for (const char *format : {"ppm", "pam"}) {
        SCOPED_TRACE(format);
        const ReadImage out = convert(input, std::string("out.") + format);
        EXPECT_EQ(out.colours, png.colours);
        EXPECT_EQ(last_.errors, "");
    }
    const ReadImage pgm = convert(input, "out.pgm");
    EXPECT_EQ(pgm.at(0, 0), (Colour{29, 29, 29})); // blue's grey level
    EXPECT_EQ(pgm.at(2, 0), (Colour{76, 76, 76})); // red's

    // PBM holds black and white only: the module's, said once.
    for (const char *name : {"out.pbm", "out.pnm"}) {
        SCOPED_TRACE(name);
        const ReadImage pbm = convert(input, name);
        EXPECT_EQ(pbm.kind, "P4");
        EXPECT_EQ(pbm.at(0, 0), (Colour{0, 0, 0}));       // file bit 1: black
        EXPECT_EQ(pbm.at(2, 0), (Colour{255, 255, 255})); // file bit 0: white
        EXPECT_EQ(std::count(last_.errors.begin(), last_.errors.end(), '\n'), 1) << last_.errors;
        EXPECT_NE(last_.errors.find("PBM holds black and white only, so it is written in the "
                                    "module's white and black (--format ppm"),
                  std::string::npos)
            << last_.errors;
    }
}

TEST_F(Palettes, AMonochromeFileWhoseOwnPaletteIsWhiteAndBlackOrTheReverse) {
    // The usual palette (file value 0 white) gives the module's picture, byte for byte.
    const std::string usual =
        writeFile("usual.img", monoFile(ximgWords({{1000, 1000, 1000}, {0, 0, 0}})));
    const std::string plain = writeFile("plain.img", monoFile({}));
    for (const char *format : {"png", "pbm", "pam", "ppm"}) {
        SCOPED_TRACE(format);
        convert(usual, std::string("usual.") + format);
        convert(plain, std::string("plain.") + format);
        EXPECT_EQ(fileContents(path(std::string("usual.") + format)),
                  fileContents(path(std::string("plain.") + format)));
    }
    // The reverse (file value 0 black) is shown as the file has it, PBM included.
    const std::string reverse =
        writeFile("reverse.img", monoFile(ximgWords({{0, 0, 0}, {1000, 1000, 1000}})));
    const ReadImage plainPbm = gemimg::tooltest::readImage(path("plain.pbm"));
    for (const char *name : {"reverse.pbm", "reverse.png", "reverse.pam"}) {
        SCOPED_TRACE(name);
        const ReadImage out = convert(reverse, name);
        EXPECT_EQ(last_.errors, "");
        ASSERT_EQ(out.colours.size(), plainPbm.colours.size());
        for (std::size_t i = 0; i < out.colours.size(); ++i)
            EXPECT_NE(out.colours[i], plainPbm.colours[i]) << i;
    }
    EXPECT_EQ(gemimg::tooltest::readImage(path("reverse.pam")).tupleType, "BLACKANDWHITE");
}

TEST_F(Palettes, APaletteThatCannotBeUsedFallsBackToTheModulesColoursSayingWhy) {
    struct Case {
        const char *name;
        std::vector<uint16_t> extension;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"short", ximgWords(rampPalette(15)),
         "the file's own palette is not used: its XIMG header holds 15 of the 16 entries 4 planes "
         "call for; the picture has the module's colours"},
        {"another model", ximgWords(rampPalette(16), 1),
         "the file's own palette is not used: its XIMG header names colour model 1, not 0 (RGB); "
         "the picture has the module's colours"},
        {"another marker",
         {0x5354, 0x5454, 0, 0, 0, 0},
         "its extended header starts with 'STTT', not 'XIMG', so it holds no palette gemimg "
         "knows; the picture has the module's colours"},
    };
    const std::string plain = writeFile("plain.img", planarFile({}));
    convert(plain, "plain.png");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = writeFile("in.img", planarFile(c.extension));
        const ReadImage out = convert(input, "out.png");
        EXPECT_EQ(last_.errors, "gemimg: warning: " + input + ": " + c.warning + "\n");
        EXPECT_EQ(out.colours, gemimg::tooltest::readImage(path("plain.png")).colours);
        convert(input, "quiet.png", {"--palette", "module"});
        EXPECT_EQ(last_.errors, "");
    }
}

TEST_F(Palettes, InfoListsTheFilesPaletteAndSaysWhichAConversionUses) {
    const std::string input =
        writeFile("in.img", monoFile(ximgWords({{1000, 0, 0}, {0, 0, 1000}})));
    const auto run = gemimg({"info", input});
    ASSERT_EQ(run.status, 0) << run.describe();
    for (const char *line :
         {"  file palette   2 entries in its XIMG header (colour model 0, RGB)",
          "                   0  1000    0    0  #ff0000\n",
          "                   1     0    0 1000  #0000ff\n",
          "  colours        the file's own palette; delivered index n is the file's value 1 - n:\n",
          "                   0 #0000ff    1 #ff0000\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin\n" << run.output;

    const auto module = gemimg({"info", "--palette", "module", input});
    EXPECT_NE(
        module.output.find("  colours        the module's: a delivered 1 is white, 0 black\n"),
        std::string::npos)
        << module.output;
    const auto plain = gemimg({"info", samplePath("planar16.img")});
    EXPECT_NE(plain.output.find("  file palette   none (the header has no extension)\n"),
              std::string::npos);
    EXPECT_NE(plain.output.find("  colours        the module's palette\n"), std::string::npos);
}

TEST_F(Palettes, AnUnknownPaletteChoiceIsAUsageError) {
    const auto run =
        gemimg({"convert", samplePath("mono.img"), path("out.png"), "--palette", "own"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors,
              "gemimg: unknown palette 'own': use file or module (see gemimg convert --help)\n");
    EXPECT_TRUE(entries().empty());
}

} // namespace
