/*
 * Pins down, byte for byte, what the test support's GEM writer makes of headers, single parts,
 * rows and whole files. A header's layout, width and plane count decide how long a row and a part
 * are. encodePart turns one part into GEM items by a chosen strategy, encodeData does this for the
 * coded rows of an image, and encodeFile puts the header bytes in front. withScanLineRuns and
 * planarScanLine make coded rows: the first by merging equal neighbours, the second from pixel
 * values. The tests compare with literal bytes and share no state.
 */
#include "support/gem_writer.h"

#include <gemimg/filter.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace ts = gemimg::testsupport;
using Bytes = std::vector<uint8_t>;
using ts::Layout;

struct LayoutCase {
    Layout layout;
    uint16_t width;
    uint16_t planes;
    uint32_t imageType;
    uint32_t rowBytes;
    uint32_t partBytes;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const LayoutCase &c, std::ostream *out) {
    *out << "type " << c.imageType << " width " << c.width << " planes " << c.planes;
}

class HeaderLayout : public testing::TestWithParam<LayoutCase> {};

// The row length rule tests the width, not the bit count: a 4-bit row of width 10 is 6 bytes.
TEST_P(HeaderLayout, GivesTypeRowAndPartLengths) {
    const LayoutCase &c = GetParam();
    const ts::GemHeader header = ts::headerFor(c.layout, c.width, 1, c.planes);
    EXPECT_EQ(ts::layoutOf(header), c.layout);
    EXPECT_EQ(ts::imageTypeOf(c.layout), c.imageType);
    EXPECT_EQ(ts::rowBytesOf(header), c.rowBytes);
    EXPECT_EQ(ts::partBytesOf(header), c.partBytes);
}

// The row lengths fit one formula: width times bits per pixel divided by 8, plus one byte when the
// width is no multiple of 8. Rgb24 at width 10 gives 30 + 1 = 31, Indexed8 at 100 gives 100 + 1 =
// 101 and at 96 just 96. Planar16 counts four bits even with 8 planes, so width 16 gives 8. A
// planar part is one plane's bytes, width rounded up to whole bytes: 2 for width 10.
INSTANTIATE_TEST_SUITE_P(Widths, HeaderLayout,
                         testing::Values(LayoutCase{Layout::Mono, 10, 1, TypeMono, 2, 2},
                                         LayoutCase{Layout::Mono, 16, 1, TypeMono, 2, 2},
                                         LayoutCase{Layout::Planar16, 8, 4, TypePlanar16, 4, 1},
                                         LayoutCase{Layout::Planar16, 10, 4, TypePlanar16, 6, 2},
                                         LayoutCase{Layout::Planar16, 16, 8, TypePlanar16, 8, 2},
                                         LayoutCase{Layout::Indexed8, 100, 8, TypeIndexed8, 101,
                                                    101},
                                         LayoutCase{Layout::Indexed8, 96, 8, TypeIndexed8, 96, 96},
                                         LayoutCase{Layout::Rgb24, 10, 24, TypeRgb24, 31, 31}));

// The plane count outranks the layout the header was built for: an Rgb24 header turns Mono once
// planes is 1. For the same reason headerFor refuses a Planar16 header of one plane, which
// layoutOf could not tell from Mono.
TEST(HeaderLayout, PlanesOneIsMonochromeWhateverTheHeaderLength) {
    ts::GemHeader header = ts::headerFor(Layout::Rgb24, 16, 1, 24);
    header.planes = 1;
    EXPECT_EQ(ts::layoutOf(header), Layout::Mono);
    EXPECT_THROW(ts::headerFor(Layout::Planar16, 8, 1, 1), std::invalid_argument);
}

// A fresh writer holds nothing but this part's items, and the fixed seed makes a strategy that
// draws random numbers give the same items on every run.
Bytes encodeOne(const Bytes &part, uint16_t patternLength, ts::Strategy strategy) {
    ts::ItemWriter out;
    std::mt19937 random(1);
    ts::encodePart(out, part, patternLength, strategy, random);
    return out.take();
}

struct EncodeCase {
    const char *name;
    ts::Strategy strategy;
    uint16_t patternLength;
    Bytes part;
    Bytes items;
};

void PrintTo(const EncodeCase &c, std::ostream *out) {
    *out << c.name;
}

class PartEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(PartEncoding, ChoosesTheseItems) {
    const EncodeCase &c = GetParam();
    EXPECT_EQ(encodeOne(c.part, c.patternLength, c.strategy), c.items);
}

// How the items read: 0x03 is a run of three 0x00 bytes and 0x82 a run of two 0xFF bytes, the top
// bit giving the colour and the low seven the length. So 130 bytes of 0xFF split into 127 (0xFF)
// and 3 (0x83). 0x80 n starts a bit string of n literal bytes; the lone 0x00 between 0x12 and 0x34
// stays inside one. 0x00 n starts a pattern run, whose n must not be 0, because 0x00 0x00 opens a
// scan-line run.
INSTANTIATE_TEST_SUITE_P(
    Strategies, PartEncoding,
    testing::Values(
        EncodeCase{"GreedyRunsAndLiterals",
                   ts::Strategy::Greedy,
                   2,
                   {0x00, 0x00, 0x00, 0x12, 0x00, 0x34, 0xFF, 0xFF},
                   {0x03, 0x80, 0x03, 0x12, 0x00, 0x34, 0x82}},
        EncodeCase{"GreedyLongRunSplits", ts::Strategy::Greedy, 2, Bytes(130, 0xFF), {0xFF, 0x83}},
        EncodeCase{"GreedyIgnoresPatterns",
                   ts::Strategy::Greedy,
                   2,
                   {0xAA, 0x55, 0xAA, 0x55},
                   {0x80, 0x04, 0xAA, 0x55, 0xAA, 0x55}},
        EncodeCase{"BitStringsOnly",
                   ts::Strategy::BitStringsOnly,
                   2,
                   {0x00, 0x00, 0xFF},
                   {0x80, 0x03, 0x00, 0x00, 0xFF}},
        EncodeCase{"PatternRunsAtRowStartCountNonzero",
                   ts::Strategy::PatternRuns,
                   2,
                   {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0x12},
                   {0x00, 0x03, 0xAA, 0x55, 0x80, 0x01, 0x12}},
        EncodeCase{"PatternRunsOfLengthThree",
                   ts::Strategy::PatternRuns,
                   3,
                   {0x01, 0x02, 0x03, 0x01, 0x02, 0x03},
                   {0x00, 0x02, 0x01, 0x02, 0x03}},
        EncodeCase{"PatternLengthZeroFallsBackToGreedy",
                   ts::Strategy::PatternRuns,
                   0,
                   {0x00, 0x00, 0x07},
                   {0x02, 0x80, 0x01, 0x07}},
        EncodeCase{"EmptyPartIsOneEmptyBitString", ts::Strategy::Greedy, 2, {}, {0x80, 0x00}}),
    [](const testing::TestParamInfo<EncodeCase> &info) { return info.param.name; });

// The length of a bit string is one byte, so 300 bytes become 255 and 45, each behind two bytes of
// its own. The second item therefore starts at 2 + 255 = 257.
TEST(PartEncoding, BitStringsOnlySplitsAt255Bytes) {
    const Bytes items = encodeOne(Bytes(300, 0x42), 2, ts::Strategy::BitStringsOnly);
    ASSERT_EQ(items.size(), 2u + 255 + 2 + 45);
    EXPECT_EQ(items[0], 0x80);
    EXPECT_EQ(items[1], 255);
    EXPECT_EQ(items[257], 0x80);
    EXPECT_EQ(items[258], 45);
}

// The row is to appear 3 times, with the run standing before part 2. Parts 0 and 1 come out as
// 0x81 and 0x01, then the run 0x00 0x00 0xFF 0x03, then parts 2 and 3 as 0x01 each.
TEST(ImageEncoding, ScanLineRunStandsBeforeTheChosenPart) {
    ts::GemImage image{ts::headerFor(Layout::Planar16, 8, 1, 4), {}};
    ts::CodedRow row{{{0xFF}, {0x00}, {0x00}, {0x00}}, 3, 2};
    image.rows.push_back(row);
    EXPECT_EQ(ts::encodeData(image), (Bytes{0x81, 0x01, 0x00, 0x00, 0xFF, 0x03, 0x01, 0x01}));
}

// Two shapes are wrong here: a Mono row of width 16 needs a part of 2 bytes and gets 1, and a
// Planar16 row needs four parts and gets one.
TEST(ImageEncoding, RefusesRowsOfTheWrongShape) {
    ts::GemImage image{ts::headerFor(Layout::Mono, 16, 1, 1), {ts::byteRow({0x00})}};
    EXPECT_THROW(ts::encodeData(image), std::invalid_argument);

    ts::GemImage planar{ts::headerFor(Layout::Planar16, 8, 1, 4), {ts::byteRow({0x00})}};
    EXPECT_THROW(ts::encodeData(planar), std::invalid_argument);

    // With a row length of 0 a scan-line run would itself finish a row.
    ts::GemImage empty{ts::headerFor(Layout::Mono, 0, 1, 1), {ts::byteRow({})}};
    empty.rows[0].repeat = 2;
    EXPECT_THROW(ts::encodeData(empty), std::invalid_argument);
}

TEST(ImageEncoding, FileIsHeaderThenData) {
    ts::GemImage image{ts::headerFor(Layout::Mono, 8, 1, 1), {ts::byteRow({0xFF})}};
    Bytes expected = ts::headerBytes(image.header);
    expected.push_back(0x81);
    EXPECT_EQ(ts::encodeFile(image), expected);
}

// A repeat count is one byte, so 300 equal rows become 255 and 45. The last row equals the first
// ones but is no neighbour of theirs, so it stays apart, and single rows get no repeat at all.
TEST(ScanLineRuns, MergeIdenticalNeighboursUpTo255) {
    const ts::CodedRow a = ts::byteRow({0x01});
    const ts::CodedRow b = ts::byteRow({0x02});
    std::vector<ts::CodedRow> rows(300, a);
    rows.push_back(b);
    rows.push_back(a);

    const std::vector<ts::CodedRow> merged = ts::withScanLineRuns(rows);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].repeat, 255);
    EXPECT_EQ(merged[1].repeat, 45);
    EXPECT_FALSE(merged[2].repeat.has_value());
    EXPECT_FALSE(merged[3].repeat.has_value());
}

TEST(ScanLineRuns, RowsThatAlreadyRepeatStayApart) {
    ts::CodedRow a = ts::byteRow({0x01});
    a.repeat = 2;
    EXPECT_EQ(ts::withScanLineRuns({a, a}).size(), 2u);
}

// The leftmost pixel is the top bit. Bit 0 is set in pixels 0, 4 and 6 (values 0x1, 0xF, 0x3),
// which gives 10001010, or 0x8A, for plane 0.
TEST(PlanarScanLine, PlaneKCarriesBitKOfEachPixel) {
    const ts::GemHeader header = ts::headerFor(Layout::Planar16, 8, 1, 4);
    const Bytes pixels = {0x1, 0x2, 0x4, 0x8, 0xF, 0x0, 0x3, 0xC};
    const std::vector<ts::CodedRow> rows = ts::planarScanLine(header, pixels);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].parts, (std::vector<Bytes>{{0x8A}, {0x4A}, {0x29}, {0x19}}));
}

TEST(PlanarScanLine, EightPlanesGiveTwoRowsAndPadTheTail) {
    const ts::GemHeader header = ts::headerFor(Layout::Planar16, 10, 1, 8);
    const std::vector<ts::CodedRow> rows = ts::planarScanLine(header, Bytes{0x10}, 0x01);
    ASSERT_EQ(rows.size(), 2u);
    // Column 0 has only bit 4 set; every other column up to 16 is the pad, bit 0.
    EXPECT_EQ(rows[0].parts[0], (Bytes{0x7F, 0xFF}));
    EXPECT_EQ(rows[0].parts[1], (Bytes{0x00, 0x00}));
    // The second row carries planes 4 to 7, so its first part is bit 4, set in column 0 alone.
    EXPECT_EQ(rows[1].parts[0], (Bytes{0x80, 0x00}));
}

} // namespace
