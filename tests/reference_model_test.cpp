/*
 * Checks the reference model on small cases worked out by hand, since other tests judge decoded
 * pictures by what this model expects. The decodedRow tests cover how one coded row turns into
 * output bytes; the expectedRows tests cover which coded rows are delivered, how often, and what
 * fills the rest of the height. For the latter, numberedRows fills each coded row with its own
 * index and delivered gives the complemented bytes, so a result shows which coded row it came
 * from.
 */
#include "support/gem_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace ts = gemimg::testsupport;
using Bytes = std::vector<uint8_t>;
using ts::Layout;

TEST(DecodedRow, BytePathComplements) {
    const ts::GemHeader header = ts::headerFor(Layout::Mono, 16, 1, 1);
    // Each byte is inverted: 0x0F becomes 0xF0 and 0x00 becomes 0xFF.
    EXPECT_EQ(ts::decodedRow(header, ts::byteRow({0x0F, 0x00})), (Bytes{0xF0, 0xFF}));
}

struct PlanarCase {
    const char *name;
    std::vector<Bytes> planes;
    Bytes row;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of a dump of its members.
void PrintTo(const PlanarCase &c, std::ostream *out) {
    *out << c.name;
}

class PlanarDecodedRow : public testing::TestWithParam<PlanarCase> {};

// Plane 1 gives the lowest bit of a pixel and plane 4 the highest; the left pixel takes the high
// nibble. With 0xAA in plane 4 alone, the first pixel is 8 and the second 0, which complement to 7
// and F: the byte 0x7F.
TEST_P(PlanarDecodedRow, SpreadsPlanesIntoComplementedNibbles) {
    const ts::GemHeader header = ts::headerFor(Layout::Planar16, 8, 1, 4);
    EXPECT_EQ(ts::decodedRow(header, {GetParam().planes, {}, 0}), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Width8, PlanarDecodedRow,
    testing::Values(
        // Plane 1 all set, planes 2 to 4 all clear: palette index 14 everywhere.
        PlanarCase{"Plane1Set", {{0xFF}, {0x00}, {0x00}, {0x00}}, {0xEE, 0xEE, 0xEE, 0xEE}},
        // Plane 1 sets only the two leftmost pixels.
        PlanarCase{"TwoLeftPixels", {{0xC0}, {0x00}, {0x00}, {0x00}}, {0xEE, 0xFF, 0xFF, 0xFF}},
        PlanarCase{"Plane4Alternate", {{0x00}, {0x00}, {0x00}, {0xAA}}, {0x7F, 0x7F, 0x7F, 0x7F}}),
    [](const testing::TestParamInfo<PlanarCase> &info) { return info.param.name; });

// Two formulations of the planar layout, from pixels and from planes, must agree.
TEST(PlanarDecodedRow, AgreesWithTheRowExpectedFromPixels) {
    // A fixed seed and plain remainders give the same pixels with every standard library, so a
    // failure can be repeated.
    std::mt19937 random(7);
    for (uint16_t width : {1, 7, 8, 10, 13, 16, 100}) {
        const ts::GemHeader header = ts::headerFor(Layout::Planar16, width, 1, 4);
        Bytes pixels(width);
        for (auto &p : pixels)
            p = static_cast<uint8_t>(random() % 16);
        // Both formulations get the same pad value, so the two rows must also agree past the last
        // pixel, as at width 13, which does not fill its last plane byte.
        const uint8_t pad = static_cast<uint8_t>(random() % 16);
        const ts::CodedRow row = ts::planarScanLine(header, pixels, pad)[0];
        EXPECT_EQ(ts::decodedRow(header, row), ts::expectedPlanarRow(header, pixels, pad))
            << "width " << width;
    }
}

// Row i holds the byte i throughout, so rows stay distinct up to a count of 256, where the byte
// wraps round.
ts::GemImage numberedRows(ts::GemHeader header, uint32_t count) {
    ts::GemImage image{header, {}};
    for (uint32_t i = 0; i < count; ++i)
        image.rows.push_back(ts::byteRow(Bytes(ts::rowBytesOf(header), static_cast<uint8_t>(i))));
    return image;
}

// Takes the byte as stored in the file: coded row 2 at length 8 is delivered as eight bytes of
// 0xFD.
Bytes delivered(uint8_t fileByte, std::size_t length) {
    return Bytes(length, static_cast<uint8_t>(~fileByte));
}

TEST(ExpectedRows, EightPlanesDeliverEveryOtherFinishedRow) {
    // 8-bit indexed, 8 planes, height 4: rows 1, 3, 5 and 7 of seven coded rows.
    const ts::GemImage image = numberedRows(ts::headerFor(Layout::Indexed8, 8, 4, 8), 7);
    EXPECT_EQ(ts::expectedRows(image),
              (ts::Rows{delivered(0, 8), delivered(2, 8), delivered(4, 8), delivered(6, 8)}));
}

TEST(ExpectedRows, ScanLineRunRepeatsTheRowAndStopsAtTheHeight) {
    // Row 0 fills three of the four rows and row 1 the last, so row 2 must not appear.
    ts::GemImage image = numberedRows(ts::headerFor(Layout::Mono, 8, 4, 1), 3);
    image.rows[0].repeat = 3;
    image.rows[1].repeat = 0; // 0 and 1 both deliver once
    EXPECT_EQ(ts::expectedRows(image),
              (ts::Rows{delivered(0, 1), delivered(0, 1), delivered(0, 1), delivered(1, 1)}));
}

TEST(ExpectedRows, RepeatsFollowTheAlternationOfEightPlanes) {
    // The alternation counts coded rows, not repeats: row 0 gives three rows, row 1 is dropped,
    // row 2 gives one, row 3 is dropped with its whole run, and row 4 gives the fifth.
    ts::GemImage image = numberedRows(ts::headerFor(Layout::Indexed8, 8, 5, 8), 5);
    image.rows[0].repeat = 3; // delivered three times
    image.rows[3].repeat = 3; // a dropped row: not at all
    EXPECT_EQ(ts::expectedRows(image), (ts::Rows{delivered(0, 8), delivered(0, 8), delivered(0, 8),
                                                 delivered(2, 8), delivered(4, 8)}));
}

TEST(ExpectedRows, RowsPastTheDataAreZero) {
    // Three pixels take 9 bytes but a delivered row has 10. Missing rows are plain zeros, not the
    // complement of zeros.
    const ts::GemImage image = numberedRows(ts::headerFor(Layout::Rgb24, 3, 3, 24), 1);
    EXPECT_EQ(ts::expectedRows(image),
              (ts::Rows{delivered(0, 10), Bytes(10, 0x00), Bytes(10, 0x00)}));
}

TEST(ExpectedRows, ExtendedHeadersAndLongRowsAreModelled) {
    // The words of a header longer than 9 words are skipped, not decoded.
    ts::GemImage extended = numberedRows(ts::headerFor(Layout::Mono, 8, 1, 1), 1);
    extended.header.fillerWords = {0x0101};
    extended.header.headerWords = 9 + 1;
    EXPECT_EQ(ts::expectedRows(extended), (ts::Rows{delivered(0, 1)}));

    // Rows longer than 8192 bytes are delivered whole.
    const ts::GemImage wide = numberedRows(ts::headerFor(Layout::Rgb24, 3000, 1, 24), 0);
    // 3000 pixels of 3 bytes make 9000; with no coded rows at all, the one row expected is zeros
    // of that full length.
    EXPECT_EQ(ts::expectedRows(wide), (ts::Rows{Bytes(9000, 0x00)}));
}

// Eight planes are left out because merging changes their picture: two equal neighbours deliver
// one row, but a single kept row with a repeat of 2 delivers two.
TEST(ExpectedRows, ScanLineRunsChangeNothingWithoutEightPlanes) {
    for (Layout layout : {Layout::Mono, Layout::Planar16, Layout::Rgb24}) {
        const uint16_t planes = layout == Layout::Mono ? 1 : 4;
        ts::GemImage image{ts::headerFor(layout, 21, 40, planes), {}};
        image.rows = ts::randomRows(image.header, 40, 3);
        ts::GemImage merged = image;
        merged.rows = ts::withScanLineRuns(image.rows);
        // Without this the comparison could pass with nothing merged.
        ASSERT_LT(merged.rows.size(), image.rows.size()) << "the seed should give repeated rows";
        EXPECT_EQ(ts::expectedRows(merged), ts::expectedRows(image));
    }
}

} // namespace
