// Each bundled sample converted to every format and read back, against the picture its
// generator drew; and the committed samples are what the generator makes.
#include "tool_test.h"

#include "sample_pictures.h"

#include <gemimg/testhost/decode.h>

#include <png.h>

#include <tuple>

namespace {

using gemimg::samples::Sample;
using gemimg::samples::SampleKind;
using gemimg::tooltest::Colour;
using gemimg::tooltest::ReadImage;

// The samples are made once and kept in a static, so the returned reference stays valid as long as
// the tests run. An unknown name throws, which fails the test that asked.
const Sample &sampleNamed(const std::string &name) {
    static const std::vector<Sample> samples = gemimg::samples::allSamples();
    for (const Sample &s : samples)
        if (s.fileName == name) return s;
    throw std::invalid_argument("no sample " + name);
}

// The palette the module sends for the sample, 16 entries for the palette types.
std::vector<Colour> modulePalette(const Sample &s) {
    // The sample is encoded as a file and decoded by the module under test, so the palette is the
    // module's own answer and not a table repeated here.
    const std::vector<uint8_t> bytes = gemimg::samples::sampleFileBytes(s);
    const gemimg::testhost::DecodedImage decoded =
        gemimg::testhost::decodeAll(gemimg::testsupport::moduleUnderTest(), bytes);
    std::vector<Colour> palette;
    for (const auto &c : decoded.palette)
        palette.push_back({static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green),
                           static_cast<uint8_t>(c.blue)});
    return palette;
}

// The palette a PNG of the sample must carry: the module's colours, and for 8-bit images the
// grey level of each index from 16 on.
std::vector<Colour> writtenPalette(const Sample &s) {
    std::vector<Colour> palette = modulePalette(s);
    // The loop starts where the module's palette stops: after 16 entries, index 16 becomes (16,
    // 16, 16), and so on up to 255. The other kinds keep the module's palette as it is.
    if (s.kind == SampleKind::Palette8)
        for (std::size_t i = palette.size(); i < 256; ++i) {
            const auto grey = static_cast<uint8_t>(i);
            palette.push_back({grey, grey, grey});
        }
    return palette;
}

// The palette is read only for the two palette kinds. at() throws on an index beyond it, so a
// palette that is too short fails the test instead of reading past its end.
Colour expectedColour(const Sample &s, const std::vector<Colour> &palette, uint32_t x, uint32_t y) {
    switch (s.kind) {
    case SampleKind::Mono:
        return s.value(x, y) != 0 ? Colour{255, 255, 255} : Colour{0, 0, 0};
    case SampleKind::Palette4:
    case SampleKind::Palette8:
        return palette.at(s.value(x, y));
    case SampleKind::Rgb:
        return {s.value(x, y, 0), s.value(x, y, 1), s.value(x, y, 2)};
    }
    return {};
}

uint8_t grey(const Colour &c) {
    // The weights add up to 1000 and the 500 rounds to the nearest level: white stays 255, and
    // pure red gives 76745 / 1000 = 76.
    return static_cast<uint8_t>((299u * c[0] + 587u * c[1] + 114u * c[2] + 500u) / 1000u);
}

// Empty when every pixel has its colour, else where the first one differs.
std::string firstWrongPixel(const ReadImage &image, const Sample &s, bool asGrey) {
    // Fetched once before the loops, because each call encodes and decodes the whole sample.
    const std::vector<Colour> palette = writtenPalette(s);
    // The loops run over the sample's size, so the caller has to make sure first that the image
    // read back has the same width and height.
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            Colour want = expectedColour(s, palette, x, y);
            // The three values are worked out from the old colour before the assignment replaces
            // it.
            if (asGrey) want = {grey(want), grey(want), grey(want)};
            const Colour got = image.at(x, y);
            if (got != want)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                       std::to_string(got[2]) + ", not " + std::to_string(want[0]) + "," +
                       std::to_string(want[1]) + "," + std::to_string(want[2]);
        }
    return {};
}

using SampleFormat = std::tuple<std::string, std::string>; // sample, extension

// ToolTest already is a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SampleConversion : public ToolTest, public testing::WithParamInterface<SampleFormat> {};

TEST_P(SampleConversion, ReadsBackAsTheGeneratorsPicture) {
    const auto &[name, extension] = GetParam();
    const Sample &s = sampleNamed(name);
    const std::string out = path("out." + extension);
    // The 8-plane sample's picture is planes 1 to 4 of the module's default delivery, which its
    // planes 5 to 8 would cover.
    std::vector<std::string> arguments = {"convert", samplePath(name), out};
    if (name == "planar8.img") arguments.insert(arguments.end(), {"--planes", "module"});
    const auto run = gemimg(arguments);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();

    const ReadImage image = gemimg::tooltest::readImage(out);
    // Fatal, because the pixel comparison below reads the image at each position of the sample.
    ASSERT_EQ(image.width, s.width);
    ASSERT_EQ(image.height, s.height);
    // Compared with an empty string so that a failure prints the first wrong pixel. Only PGM turns
    // colours into grey levels.
    EXPECT_EQ(firstWrongPixel(image, s, extension == "pgm"), "");

    const bool mono = s.kind == SampleKind::Mono;
    if (extension == "png") {
        switch (s.kind) {
        case SampleKind::Mono:
            EXPECT_EQ(image.pngColourType, PNG_COLOR_TYPE_GRAY);
            EXPECT_EQ(image.pngBitDepth, 1);
            break;
        case SampleKind::Palette4:
        case SampleKind::Palette8:
            EXPECT_EQ(image.pngColourType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(image.pngBitDepth, s.kind == SampleKind::Palette4 ? 4 : 8);
            EXPECT_EQ(image.palette, writtenPalette(s));
            // The indexes themselves survive, not only their colours (index 7 and 0 are both
            // black in the 4-plane palette).
            EXPECT_EQ(image.indexes, s.pixels);
            break;
        case SampleKind::Rgb:
            EXPECT_EQ(image.pngColourType, PNG_COLOR_TYPE_RGB);
            EXPECT_EQ(image.pngBitDepth, 8);
            break;
        }
        // 254 micrometre pixels: 100 dots per inch, 3937 per metre.
        ASSERT_TRUE(image.pixelsPerMetre.has_value());
        // 1 m / 254 µm is 3937.008, and PNG stores whole pixels per metre, the same here in both
        // directions.
        EXPECT_EQ(*image.pixelsPerMetre, (std::array<uint32_t, 2>{3937, 3937}));
    } else if (extension == "pnm" || extension == "pbm") {
        // PNM takes the format that suits the picture, bits for a monochrome sample and RGB for
        // the rest. PBM is only tried with monochrome samples, so it is always P4 here.
        EXPECT_EQ(image.kind, mono ? "P4" : "P6");
    } else if (extension == "pgm") {
        EXPECT_EQ(image.kind, "P5");
    } else if (extension == "ppm") {
        EXPECT_EQ(image.kind, "P6");
    } else if (extension == "pam") {
        EXPECT_EQ(image.kind, "P7");
        EXPECT_EQ(image.tupleType, mono ? "BLACKANDWHITE" : "RGB");
        EXPECT_EQ(image.depth, mono ? 1u : 3u);
        EXPECT_EQ(image.maxval, mono ? 1u : 255u);
    }
    // This asks for the kind and not the extension, so the PNM of a monochrome sample is checked
    // as well as its PBM.
    if (image.kind == "P4") {
        // The bits after the last pixel of a PBM row are 0, although the module delivers them
        // as black.
        const uint32_t rowBytes = (s.width + 7) / 8;
        const auto padding = static_cast<uint8_t>(0xFF >> (s.width % 8));
        for (uint32_t y = 0; y < s.height; ++y)
            ASSERT_EQ(image.pbmRaster[y * rowBytes + rowBytes - 1] & padding, 0) << "row " << y;
    }
}

// PBM holds only black and white, so a monochrome sample gives six cases and any other five.
std::vector<SampleFormat> sampleFormats() {
    std::vector<SampleFormat> cases;
    for (const Sample &s : gemimg::samples::allSamples())
        for (const char *extension : {"png", "pbm", "pgm", "ppm", "pam", "pnm"})
            if (std::string(extension) != "pbm" || s.kind == SampleKind::Mono)
                cases.emplace_back(s.fileName, extension);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleConversion, testing::ValuesIn(sampleFormats()),
                         [](const testing::TestParamInfo<SampleFormat> &info) {
                             // A test name may not hold a dot, so "planar16.img" as PNG becomes
                             // "planar16_png". Two samples that differ only after the first dot
                             // would get the same name.
                             std::string name = std::get<0>(info.param);
                             name = name.substr(0, name.find('.'));
                             return name + "_" + std::get<1>(info.param);
                         });

class Samples : public ToolTest {};

TEST_F(Samples, CommittedFilesAreWhatTheGeneratorMakes) {
    const std::vector<Sample> samples = gemimg::samples::allSamples();
    for (const Sample &s : samples) {
        const std::vector<uint8_t> made = gemimg::samples::sampleFileBytes(s);
        // fileContents gives an empty string for a file it cannot open, so a sample missing from
        // the folder fails here too, as a stale one does.
        EXPECT_EQ(fileContents(samplePath(s.fileName)), std::string(made.begin(), made.end()))
            << s.fileName << " is stale: build the target gemimg_update_samples";
    }
    EXPECT_EQ(fileContents(samplePath("README.md")), gemimg::samples::samplesReadme(samples))
        << "samples/README.md is stale: build the target gemimg_update_samples";
}

TEST_F(Samples, StandardOutputGetsTheSameBytesAsAFile) {
    const std::string file = path("mono.pbm");
    ASSERT_EQ(gemimg({"convert", samplePath("mono.img"), file}).status, 0);
    // "-" has no extension to take the format from, so it is given as an option; the first run
    // took it from the name.
    const auto run = gemimg({"convert", samplePath("mono.img"), "-", "--format", "pbm"});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(run.output, fileContents(file));
}

TEST_F(Samples, FormatOptionOverridesTheExtension) {
    // The name ends in .out, so PPM can only come from the option, which is also written here with
    // "=", in capitals and ahead of the files.
    const std::string out = path("picture.img.out");
    const auto run = gemimg({"convert", "--format=PPM", samplePath("planar16.img"), out});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(gemimg::tooltest::readImage(out).kind, "P6");
}

} // namespace
