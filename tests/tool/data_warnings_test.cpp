// Warnings found while converting: data that runs out before the last row, and 8-bit indexes
// the module gives no colour.
#include "tool_test.h"

#include <png.h>

namespace {

using namespace gemimg::testsupport;

class DataWarning : public ToolTest {
  protected:
    struct CutConversion {
        std::string input;
        std::string output;
        gemimg::tooltest::RunResult run;
    };

    // Converts the first `size` bytes of `whole`, written as NAME.img, to NAME.pbm.
    CutConversion convertCut(const std::vector<uint8_t> &whole, std::size_t size,
                             const std::string &name) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(size));
        CutConversion cut{writeFile(name + ".img", bytes), path(name + ".pbm"), {}};
        cut.run = gemimg({"convert", cut.input, cut.output});
        return cut;
    }
};

// A 16 x 10 monochrome file whose rows are each one bit string (4 bytes): row y holds y, y.
std::vector<uint8_t> tenRows() {
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, 10, 1);
    for (uint8_t y = 0; y < 10; ++y)
        image.rows.push_back(
            byteRow({static_cast<uint8_t>(0x10 + y), static_cast<uint8_t>(0x10 + y)}));
    return encodeFile(image, {Strategy::BitStringsOnly, 1});
}

TEST_F(DataWarning, TruncatedFileConvertsAndNamesTheRowWhereTheDataEnds) {
    struct Cut {
        const char *name;
        std::size_t size;
        const char *row;
        uint32_t wholeRows; // rows decoded from the file's own bytes
    };
    const std::vector<uint8_t> whole = tenRows();
    ASSERT_EQ(whole.size(), 16u + 10 * 4);
    for (const Cut &cut : {Cut{"inside_row_7", 16 + 6 * 4 + 2, "row 7 of 10", 6},
                           Cut{"after_row_6", 16 + 6 * 4, "row 7 of 10", 6},
                           Cut{"header_only", 16, "row 1 of 10", 0}}) {
        SCOPED_TRACE(cut.name);
        const CutConversion converted = convertCut(whole, cut.size, cut.name);
        const auto &run = converted.run;
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_EQ(run.errors, "gemimg: warning: " + converted.input +
                                  ": the file is cut short: its image data runs out in " + cut.row +
                                  "; the picture is black from there on (the module reads "
                                  "missing bytes as set bits)\n");
        const auto image = gemimg::tooltest::readPnm(converted.output);
        ASSERT_EQ(image.height, 10u);
        for (uint32_t y = 0; y < 10; ++y) {
            const uint8_t want = y < cut.wholeRows ? static_cast<uint8_t>(0x10 + y) : 0xFF;
            if (y == cut.wholeRows && cut.size % 4 != 0) continue; // the row that was cut
            EXPECT_EQ(image.pbmRaster[2 * y], want) << "row " << y;
            EXPECT_EQ(image.pbmRaster[2 * y + 1], want) << "row " << y;
        }
    }
}

// Files of several 4096-byte blocks are read straight through; the row named must still be the
// one where the data ends, also when the file ends on a block boundary.
TEST_F(DataWarning, LongFileCutInALaterBlockNamesTheRowWhereTheDataEnds) {
    constexpr uint32_t kRows = 3000; // 16 + 4 * 3000 bytes: three blocks
    const auto valueOf = [](uint32_t y) { return static_cast<uint8_t>(y % 127); };
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, kRows, 1);
    for (uint32_t y = 0; y < kRows; ++y)
        image.rows.push_back(byteRow({valueOf(y), valueOf(y)}));
    const std::vector<uint8_t> whole = encodeFile(image, {Strategy::BitStringsOnly, 1});
    ASSERT_EQ(whole.size(), 16u + 4 * kRows);
    struct Cut {
        const char *name;
        std::size_t size;
        uint32_t wholeRows;
    };
    for (const Cut &cut : {Cut{"inside_row_2001", 16 + 4 * 2000 + 3, 2000},
                           Cut{"on_a_block_boundary", 8192, (8192 - 16) / 4},
                           Cut{"inside_the_last_row", whole.size() - 1, kRows - 1}}) {
        SCOPED_TRACE(cut.name);
        const CutConversion converted = convertCut(whole, cut.size, cut.name);
        const auto &run = converted.run;
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_NE(run.errors.find("its image data runs out in row " +
                                  std::to_string(cut.wholeRows + 1) + " of 3000;"),
                  std::string::npos)
            << run.errors;
        const auto pnm = gemimg::tooltest::readPnm(converted.output);
        ASSERT_EQ(pnm.height, kRows);
        for (uint32_t y = 0; y < cut.wholeRows; ++y)
            ASSERT_EQ(pnm.pbmRaster[2 * y], valueOf(y)) << "row " << y;
        for (uint32_t y = cut.wholeRows + 1; y < kRows; ++y)
            ASSERT_EQ(pnm.pbmRaster[2 * y], 0xFF) << "row " << y; // set bits: black
    }
}

TEST_F(DataWarning, RepeatedRowThatIsCutIsNamedByItsFirstPass) {
    // Rows 1 to 4, then row 5 delivered three times by a scan-line run, its data cut short.
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, 7, 1);
    for (uint8_t y = 0; y < 5; ++y)
        image.rows.push_back(byteRow({static_cast<uint8_t>(0x10 + y), 0x33}));
    image.rows.back().repeat = 3;
    std::vector<uint8_t> bytes = encodeFile(image, {Strategy::BitStringsOnly, 1});
    bytes.resize(bytes.size() - 1);
    const std::string input = writeFile("in.img", bytes);
    const auto run = gemimg({"convert", input, path("out.pbm")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_NE(run.errors.find("its image data runs out in row 5 of 7;"), std::string::npos)
        << run.errors;
}

// Every cut of files with repeated rows, in each layout (8 planes among them, whose dropped rows
// move the position between the rows a host sees): no row before the one named differs from the
// whole file's. (A row decoded from missing bytes may still look like the file's own: random
// rows hold runs of set bits too.)
TEST_F(DataWarning, EveryCutOfRepeatedRowsNamesTheFirstRowThatIsNotTheFiles) {
    struct Case {
        const char *name;
        Layout layout;
        uint16_t planes;
        uint32_t codedRows; // 8 planes: two to a picture row
    };
    for (const Case &c :
         {Case{"mono", Layout::Mono, 1, 40}, Case{"four_planes", Layout::Planar16, 4, 40},
          Case{"eight_planes", Layout::Planar16, 8, 80}}) {
        SCOPED_TRACE(c.name);
        GemImage image;
        image.header = headerFor(c.layout, 24, 40, c.planes);
        image.rows = withScanLineRuns(randomRows(image.header, c.codedRows, 11));
        const std::vector<uint8_t> whole = encodeFile(image);
        const std::string wholeInput = writeFile(std::string(c.name) + ".img", whole);
        const auto full = gemimg({"convert", wholeInput, path("whole.ppm")});
        ASSERT_TRUE(full.exited && full.status == 0) << full.describe();
        const auto wholePixels = gemimg::tooltest::readPnm(path("whole.ppm"));
        for (std::size_t size = 16; size < whole.size(); size += 3) {
            SCOPED_TRACE("cut at " + std::to_string(size));
            const std::vector<uint8_t> bytes(whole.begin(),
                                             whole.begin() + static_cast<long>(size));
            const std::string input = writeFile("cut.img", bytes);
            const auto run = gemimg({"convert", input, path("cut.ppm")});
            ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
            const auto cutPixels = gemimg::tooltest::readPnm(path("cut.ppm"));
            uint32_t firstDifferent = 0;
            while (firstDifferent < 40 &&
                   std::equal(wholePixels.colours.begin() + firstDifferent * 24,
                              wholePixels.colours.begin() + (firstDifferent + 1) * 24,
                              cutPixels.colours.begin() + firstDifferent * 24))
                ++firstDifferent;
            // Without a warning, every row is the file's own (a cut that takes only the last,
            // dropped row of an 8-plane file takes nothing the module reads).
            const std::size_t at = run.errors.find("runs out in row ");
            const uint32_t named =
                at == std::string::npos
                    ? 41
                    : static_cast<uint32_t>(std::stoul(run.errors.substr(at + 16)));
            // Every row before the one named is the file's own.
            EXPECT_LE(named, firstDifferent + 1) << run.errors;
        }
    }
}

TEST_F(DataWarning, FileThatEndsWithItsLastRowHasNone) {
    const auto run = gemimg({"convert", writeFile("in.img", tenRows()), path("out.png")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(run.errors, "");
}

TEST_F(DataWarning, EightBitIndexesPastThePaletteAreWrittenAsTheirGreyLevel) {
    GemImage image;
    image.header = headerFor(Layout::Indexed8, 256, 1, 2); // 2 planes: no row is dropped
    std::vector<uint8_t> file;
    for (uint32_t i = 0; i < 256; ++i)
        file.push_back(static_cast<uint8_t>(~i)); // delivered complemented: index i
    image.rows.push_back(byteRow(file));
    const std::string input = writeFile("in.img", encodeFile(image));

    const auto run = gemimg({"convert", input, path("out.png")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(run.errors, "gemimg: warning: " + input +
                              ": 240 pixels have colour indexes 16 to 255, which the module gives "
                              "no colour; they are written as grey levels (index i as grey i of "
                              "255)\n");
    const auto png = gemimg::tooltest::readPng(path("out.png"));
    ASSERT_EQ(png.pngColourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(png.indexes[i], i);
        const auto grey = static_cast<uint8_t>(i);
        if (i >= 16) {
            EXPECT_EQ(png.palette[i], (gemimg::tooltest::Colour{grey, grey, grey})) << i;
        }
    }
    // Through PPM the same colours arrive by value.
    ASSERT_EQ(gemimg({"convert", input, path("out.ppm")}).status, 0);
    EXPECT_EQ(gemimg::tooltest::readPnm(path("out.ppm")).colours, png.colours);
}

} // namespace
