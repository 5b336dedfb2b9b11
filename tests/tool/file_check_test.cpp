// The header check before the module: what is refused as not a GEM raster image, what --force
// lets through, and the warnings for files the module does not show faithfully.
#include "tool_test.h"

#include <algorithm>

namespace {

using namespace gemimg::testsupport;

// Returns a changed copy and leaves the caller's bytes alone. The index counts 16-bit header
// words, not bytes, and the high byte goes first: withWord(goodFile(), 1, 9) puts 0x00 in byte 2
// and 0x09 in byte 3. There is no bounds check, so the vector must already hold 2 * word + 2
// bytes.
std::vector<uint8_t> withWord(std::vector<uint8_t> bytes, std::size_t word, uint16_t value) {
    bytes[2 * word] = static_cast<uint8_t>(value >> 8);
    bytes[2 * word + 1] = static_cast<uint8_t>(value);
    return bytes;
}

// A good 16 x 4 monochrome file, to be spoiled.
std::vector<uint8_t> goodFile() {
    // Other expectations depend on these arguments: the header_past_end case quotes a file size of
    // 32 bytes, and the --force test expects 4 rows of 0x0F bytes.
    return monoFile(16, 4, 4);
}

// Takes the characters alone, with no terminating zero, so the byte count equals the text length.
std::vector<uint8_t> bytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

// The name also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. The reason is compared as the start of the text after the fixed prefix,
// so it may stop short of the full message, as the PNG case does.
struct Refusal {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason;
};

// Test names and messages show the case by its name.
void PrintTo(const Refusal &c, std::ostream *out) {
    *out << c.name;
}

// Most bad values sit just outside a limit: 15 bytes against 16, 7 header words against 8, 0 and
// 33 planes against 1 to 32. In the text case the first two letters, "De", are 0x44 0x65 and read
// as version word 0x4465 = 17509. Its next words make no sensible header either, so the case also
// fixes that the version is reported first.
std::vector<Refusal> refusals() {
    std::vector<uint8_t> fifteen = goodFile();
    fifteen.resize(15);
    // A header of 9 words needs 18 bytes. With 17 the file passes the 16-byte minimum and is one
    // byte short of the length it states itself, so only the check against the stated length can
    // refuse it.
    std::vector<uint8_t> nineWordsCut = withWord(goodFile(), 1, 9);
    nineWordsCut.resize(17);
    return {
        {"empty", {}, "it is 0 bytes long (a GEM raster header takes 16)"},
        {"fifteen_bytes", fifteen, "it is 15 bytes long (a GEM raster header takes 16)"},
        {"text", bytesOf("Dear reader, this is a letter.\n"),
         "its version word is 17509 (GEM raster files carry a small number, 1 in real files)"},
        {"png_signature",
         {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
         "its version word is 35152"},
        {"header_length_7", withWord(goodFile(), 1, 7),
         "its header length is 7 words (a GEM raster header has at least 8)"},
        {"planes_0", withWord(goodFile(), 2, 0),
         "it has 0 planes (a GEM raster image has 1 to 32)"},
        {"planes_33", withWord(goodFile(), 2, 33),
         "it has 33 planes (a GEM raster image has 1 to 32)"},
        {"width_0", withWord(goodFile(), 6, 0), "its width is 0 pixels"},
        {"height_0", withWord(goodFile(), 7, 0), "its height is 0 rows"},
        {"header_past_end", withWord(goodFile(), 1, 100),
         "its header of 100 words (200 bytes) is longer than the file (32 bytes)"},
        {"nine_word_header_cut", nineWordsCut,
         "its header of 9 words (18 bytes) is longer than the file (17 bytes)"},
    };
}

class RefusedFile : public ToolTest, public testing::WithParamInterface<Refusal> {};

// Runs convert and info on the same bytes, because both commands must refuse the file with the
// same line and status.
TEST_P(RefusedFile, IsNamedWithItsReasonInOneLineAndExitStatus1) {
    const Refusal &c = GetParam();
    const std::string input = writeFile("in.img", c.bytes);
    const std::string line = "gemimg: " + input + ": not a GEM raster image: ";

    const auto converted = gemimg({"convert", input, path("out.png")});
    // Both parts are needed: a status counts only if the command ended by itself and not by a
    // signal.
    EXPECT_TRUE(converted.exited && converted.status == 1) << converted.describe();
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    EXPECT_EQ(converted.errors.rfind(line + c.reason, 0), 0u) << converted.errors;
    // The table may give only the start of a reason, so the newline count is what proves that
    // nothing follows on further lines.
    EXPECT_EQ(std::count(converted.errors.begin(), converted.errors.end(), '\n'), 1);
    // Only the input may remain: a refusal leaves neither out.png nor a temporary file.
    EXPECT_EQ(entries(), std::vector<std::string>{"in.img"});

    const auto described = gemimg({"info", input});
    EXPECT_TRUE(described.exited && described.status == 1) << described.describe();
    EXPECT_EQ(described.errors.rfind(line + c.reason, 0), 0u) << described.errors;
    // A refused file gets no partial report on standard output.
    EXPECT_EQ(described.output, "");
}

INSTANTIATE_TEST_SUITE_P(Headers, RefusedFile, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             // googletest appends this to the test name, giving for example
                             // Headers/RefusedFile.IsNamedWithItsReasonInOneLineAndExitStatus1/planes_33,
                             // which can be used in a filter.
                             return std::string(info.param.name);
                         });

class FileCheck : public ToolTest {};

TEST_F(FileCheck, LimitsOfTheRulesAreAccepted) {
    // Version 255, 32 planes, and a file that ends right after its 8 header words.
    std::vector<uint8_t> headerOnly = goodFile();
    // The header still claims 16 x 4 pixels although no row data follows. Missing rows are no
    // ground for refusal.
    headerOnly.resize(16);
    for (const auto &[name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"version_255", withWord(goodFile(), 0, 255)},
             {"planes_32", withWord(goodFile(), 2, 32)},
             {"header_only", headerOnly}}) {
        SCOPED_TRACE(name);
        // Input and output carry the case name, so the three cases share the scratch folder
        // without overwriting each other.
        const auto run = gemimg({"convert", writeFile(name + ".img", bytes), path(name + ".png")});
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        // Only the refusal text is ruled out. Standard error need not be empty, since other
        // warnings are allowed here.
        EXPECT_EQ(run.errors.find("not a GEM raster image"), std::string::npos) << run.errors;
    }
}

TEST_F(FileCheck, ForceHandsARefusedFileToTheModule) {
    const std::string input = writeFile("in.img", withWord(goodFile(), 1, 7));
    const auto run = gemimg({"convert", "--force", input, path("out.pbm")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    // With --force the same reason appears in brackets as a warning, and the command goes on.
    EXPECT_NE(run.errors.find("gemimg: warning: " + input +
                              ": not a GEM raster image (its header length is 7 words"),
              std::string::npos)
        << run.errors;
    // A header of 7 words is read like one of 8: the data starts at byte 16 all the same.
    const auto image = gemimg::tooltest::readPnm(path("out.pbm"));
    // The height is word 7, which lies outside a header of 7 words (0 to 6), yet it must still be
    // read as 4.
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 4u);
    // 16 pixels take 2 bytes a row, so 4 rows make 8 bytes. If the data were taken from byte 14,
    // where 7 words end, the height word would be decoded as picture data and this comparison
    // would fail.
    EXPECT_EQ(image.pbmRaster, std::vector<uint8_t>(8, 0x0F));

    const auto described = gemimg({"info", "--force", input});
    EXPECT_TRUE(described.exited && described.status == 0) << described.describe();
    // The report shows the length stored in the file, not the 8 words actually used.
    EXPECT_NE(described.output.find("header length  7 words"), std::string::npos);
}

// --force gets the file past the header check, but a height of 0 leaves no picture, so convert
// must still stop with status 1 and create no output.
TEST_F(FileCheck, ForcedImageWithoutPixelsHasNothingToWrite) {
    const std::string input = writeFile("in.img", withWord(goodFile(), 7, 0));
    const auto run = gemimg({"convert", "--force", input, path("out.pbm")});
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    // Searched for anywhere in the text, because the warning that --force prints can come before
    // it.
    EXPECT_NE(run.errors.find(input + ": the image is 16 x 0 pixels: there is nothing to write"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(entries(), std::vector<std::string>{"in.img"});
}

// Planar files the module decodes four planes to a row, whatever their plane count.
struct PlaneCase {
    const char *name;
    // Goes into the header as it stands; the table covers 2, 4, 8 and 24.
    uint16_t planes;
    std::vector<uint16_t> extension; // header words after the first 8
    // Pieces of text that must each appear on standard error. An empty list is stricter: the
    // command must then print nothing there at all.
    std::vector<std::string> warnings;
};

// Test names and messages show the case by its name.
void PrintTo(const PlaneCase &c, std::ostream *out) {
    *out << c.name;
}

// Three leading words are followed by three words per colour, so 16 colours give 3 + 48 = 51 words
// and 256 give 771. With 0 colours only the leading words remain, which is the header that
// announces a palette but holds none. The red value rises by 60 per entry to keep the entries
// distinct.
std::vector<uint16_t> ximgPalette(uint16_t colours) {
    std::vector<uint16_t> words = {0x5849, 0x4D47, 0}; // "XIMG", colour model 0 (RGB)
    for (uint16_t i = 0; i < colours; ++i)
        words.insert(words.end(), {static_cast<uint16_t>(i * 60), 0, 1000});
    return words;
}

// The expected texts follow from four plane rows going into each picture row. At 24 planes one
// scan line fills 24 / 4 = 6 picture rows, so a picture of the stated height reaches only 4/24 of
// the scan lines. A palette needs one entry per colour value: 16 for 4 planes, 256 for 8.
std::vector<PlaneCase> planeCases() {
    return {
        {"four_planes", 4, {}, {}},
        {"eight_planes",
         8,
         {},
         {"8 planes: the picture shows planes 1 to 4 only, as 16 colours; planes 5 to 8 are "
          "dropped"}},
        {"two_planes",
         2,
         {},
         {"2 planes: the module decodes 4 planes to a row whatever the count, so each picture row "
          "mixes the planes of more than one scan line"}},
        {"twenty_four_planes",
         24,
         {0x5849, 0x4D47, 0},
         {"24 planes: the module decodes 4 planes to a row whatever the count, so each picture row "
          "is the next 4 plane rows of the file",
          "only the first 4/24 of its scan lines"}},
        // The file's own palette colours the picture, with nothing to warn of.
        {"ximg_palette", 4, ximgPalette(16), {}},
        {"ximg_palette_of_eight_planes",
         8,
         ximgPalette(256),
         {"8 planes: the picture shows planes 1 to 4 only",
          "the file's own palette (256 colours in its XIMG header) is not used: the picture has "
          "the module's fixed 16 colours"}},
        {"ximg_without_palette",
         4,
         ximgPalette(0),
         {"the file's own palette is not used: its XIMG header holds 0 of the 16 entries 4 planes "
          "call for; the picture has the module's colours"}},
    };
}

class PlaneWarning : public ToolTest, public testing::WithParamInterface<PlaneCase> {};

// The row count is in rows of four planes. Six scan lines of 2 planes are 12 plane rows, hence 3
// such rows; 4 planes give 6, 8 planes give 12 and 24 planes give 36.
TEST_P(PlaneWarning, SaysWhatThePictureLacksAndStillConverts) {
    const PlaneCase &c = GetParam();
    GemImage image;
    image.header = headerFor(Layout::Planar16, 24, 6, c.planes);
    image.header.fillerWords = c.extension;
    // The stated length must include the extension, for example 8 + 51 = 59 words, or the
    // extension words would be taken for row data.
    image.header.headerWords = static_cast<uint16_t>(8 + c.extension.size());
    // Rows as the module reads them; a file of other than 4 planes holds more (or fewer), and
    // what the picture shows then is the warning's matter, not this test's.
    image.rows =
        randomRows(image.header, c.planes == 2 ? 3 : 6 * std::max<uint32_t>(1, c.planes / 4), 5);
    const std::string input = writeFile("in.img", encodeFile(image));

    // The module's default delivery is what these warnings are about.
    const auto run = gemimg({"convert", "--planes", "module", input, path("out.png")});
    // Warnings do not change the status: a picture that lacks planes is still a success.
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    for (const std::string &warning : c.warnings)
        EXPECT_NE(run.errors.find(warning), std::string::npos) << run.errors;
    if (c.warnings.empty()) {
        EXPECT_EQ(run.errors, "");
    }
    // The plane count affects rows and colours, but never the width.
    EXPECT_EQ(gemimg::tooltest::readPng(path("out.png")).width, 24u);
}

INSTANTIATE_TEST_SUITE_P(Files, PlaneWarning, testing::ValuesIn(planeCases()),
                         [](const testing::TestParamInfo<PlaneCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(FileCheck, RealFilesGetTheWarningsTheirHeadersCallFor) {
    // One file stands for the whole folder: if it is absent, the test is skipped.
    if (wildPath("grafprog.img").empty()) GTEST_SKIP() << "../shared/wild is absent";
    struct RealFile {
        std::string name;
        std::vector<std::string> everyPlane;     // with every plane, the default
        std::vector<std::string> moduleDelivery; // with --planes module
    };
    // The two lists differ because decoding every plane removes the plane warnings. What stays for
    // exterior8.img is the palette its header announces without entries.
    const std::vector<RealFile> files = {
        {"grafprog.img", {}, {}},
        {"marker.img", {}, {}}, // a monochrome XIMG header: nothing is lost
        {"info24.img", {}, {"24 planes: "}},
        {"dbox8.img", {}, {"8 planes: ", "(256 colours in its XIMG header) is not used"}},
        {"exterior8.img",
         {"holds 0 of the 256 entries 8 planes call for; the picture has the default colours"},
         {"8 planes: "}},
        {"rtr_dialog.img", {}, {}}, // its own palette colours the picture
    };
    for (const RealFile &file : files) {
        // Both runs write to the same output path, so the second also replaces an existing file.
        for (const bool every : {true, false}) {
            SCOPED_TRACE(file.name + (every ? ", every plane" : ", --planes module"));
            std::vector<std::string> arguments = {"convert", wildPath(file.name),
                                                  path(file.name + ".png")};
            if (!every) arguments.insert(arguments.end(), {"--planes", "module"});
            const auto run = gemimg(arguments);
            ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
            const std::vector<std::string> &warnings =
                every ? file.everyPlane : file.moduleDelivery;
            // Each warning takes one line, so the newline count rules out unexpected ones:
            // dbox8.img with --planes module must give exactly 2. The cast matches the signed type
            // that std::count returns.
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'),
                      static_cast<long>(warnings.size()))
                << run.errors;
            for (const std::string &warning : warnings)
                EXPECT_NE(run.errors.find(warning), std::string::npos) << run.errors;
        }
    }
}

} // namespace
