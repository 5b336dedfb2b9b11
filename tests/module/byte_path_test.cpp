// The item decoder on the byte path (monochrome, 8-bit and 24-bit rows) and the row emission:
// what each item writes, complemented, when a row is finished, scan-line repeats, the 8-plane
// alternation, and the notifications that follow the rows.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

struct ItemCase {
    const char *name;
    ts::GemHeader header;
    Bytes data;
    Rows rows;
};

class Items : public ModuleTest, public testing::WithParamInterface<ItemCase> {};

// The rows come out as listed, and the image then ends with NotifyImageDone.
TEST_P(Items, DecodeToTheseRows) {
    const ItemCase &c = GetParam();
    const Bytes file = gemFile(c.header, c.data);
    const auto decoded = decodeAll(module(), file);
    EXPECT_EQ(decoded.rows, c.rows);
    EXPECT_EQ(decoded.notifyKinds, notifyKindsFor(c.rows.size()));
    const auto paused = decodeAll(module(), file, {.pauseEvery = 1});
    EXPECT_EQ(paused, decoded) << gemimg::testhost::describeDifferences(paused, decoded);
}

const Bytes k00 = {0x00, 0x00}, kFF = {0xFF, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    ByteItems, Items,
    testing::Values(
        ItemCase{"SolidRunsFinishARowEach", monoHeader(16, 2), {0x02, 0x82}, {kFF, k00}},
        ItemCase{"LongestSolidRuns",
                 monoHeader(127 * 8, 2),
                 {0x7F, 0xFF},
                 {filled(127, 0xFF), filled(127, 0x00)}},
        ItemCase{
            "BitStringIsComplemented", monoHeader(16, 1), {0x80, 0x02, 0x0F, 0xF0}, {{0xF0, 0x0F}}},
        ItemCase{"EmptyBitStringWritesNothing", monoHeader(8, 1), {0x80, 0x00, 0x81}, {{0x00}}},
        ItemCase{"PatternRunRepeatsThePattern",
                 monoHeader(48, 1),
                 {0x00, 0x03, 0xAA, 0x55},
                 {{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}}},
        ItemCase{"PatternRunOfThreeBytes",
                 withPatternLength(monoHeader(48, 1), 3),
                 {0x00, 0x02, 0x01, 0x02, 0x03},
                 {{0xFE, 0xFD, 0xFC, 0xFE, 0xFD, 0xFC}}},
        // A pattern run of count 0 in the middle of a row consumes its pattern, writes nothing.
        ItemCase{"PatternRunOfCountZeroMidRow",
                 monoHeader(16, 2),
                 {0x81, 0x00, 0x00, 0xAA, 0x55, 0x81, 0x02},
                 {k00, kFF}},
        ItemCase{"PatternLengthZeroReadsAndWritesNothing",
                 withPatternLength(monoHeader(16, 2), 0),
                 {0x00, 0x05, 0x82, 0x02},
                 {k00, kFF}},
        ItemCase{"ScanLineRunRepeatsTheRow",
                 monoHeader(16, 4),
                 {0x00, 0x00, 0xFF, 0x03, 0x82, 0x02},
                 {k00, k00, k00, kFF}},
        ItemCase{"ScanLineRunOfZeroIsOnce",
                 monoHeader(16, 2),
                 {0x00, 0x00, 0xFF, 0x00, 0x82, 0x02},
                 {k00, kFF}},
        ItemCase{"ScanLineRunOfOneIsOnce",
                 monoHeader(16, 2),
                 {0x00, 0x00, 0xFF, 0x01, 0x82, 0x02},
                 {k00, kFF}},
        // Without its 0xFF marker the item ends after its third byte, which is dropped.
        ItemCase{"ScanLineRunWithoutMarker",
                 monoHeader(16, 2),
                 {0x00, 0x00, 0x12, 0x82, 0x02},
                 {k00, kFF}},
        // The repeat belongs to the next finished row, however many items it takes.
        ItemCase{"ScanLineRunBeforeManyItems",
                 monoHeader(24, 3),
                 {0x00, 0x00, 0xFF, 0x02, 0x81, 0x80, 0x01, 0x0F, 0x01, 0x01},
                 {{0x00, 0xF0, 0xFF}, {0x00, 0xF0, 0xFF}, {0xFF, 0x00, 0x00}}},
        // An item is written whole; what passes the row end is not carried into the next row.
        ItemCase{"ExcessPastTheRowEndIsDropped",
                 monoHeader(16, 2),
                 {0x83, 0x80, 0x03, 1, 2, 3},
                 {k00, {0xFE, 0xFD}}},
        ItemCase{"ThreeRowsInOneScanLineRun",
                 monoHeader(8, 4),
                 {0x00, 0x00, 0xFF, 0x03, 0x80, 0x01, 0x5A, 0x81},
                 {{0xA5}, {0xA5}, {0xA5}, {0x00}}},
        // The byte that rounds a row up is decoded from the file like any other.
        ItemCase{
            "RoundingByteOfAMonoRow", monoHeader(10, 1), {0x80, 0x02, 0x12, 0x34}, {{0xED, 0xCB}}},
        ItemCase{"RoundingByteOfAnIndexedRow",
                 indexedHeader(100, 1, 4),
                 concat({Bytes{0x80, 101}, randomBytes(101, 3)}),
                 {ts::complemented(randomBytes(101, 3))}},
        ItemCase{"RoundingByteOfAnRgbRow",
                 rgbHeader(10, 1),
                 concat({Bytes{0x80, 31}, randomBytes(31, 4)}),
                 {ts::complemented(randomBytes(31, 4))}},
        // Rows of length 0: every item, a scan-line run included, finishes a row by itself.
        ItemCase{"EveryItemFinishesARowOfLengthZero",
                 monoHeader(0, 5),
                 {0x00, 0x00, 0xFF, 0x03, 0x01, 0x80, 0x00},
                 {{}, {}, {}, {}, {}}},
        // Past the end of the file every byte reads 0xFF: a solid run of 127 bytes of 0x00.
        ItemCase{"RowsPastTheEndAreZero", monoHeader(16, 3), {0x02}, {kFF, k00, k00}},
        ItemCase{"AnItemCutByTheEnd",
                 monoHeader(32, 2),
                 {0x80, 0x04, 0x12, 0x34},
                 {{0xED, 0xCB, 0x00, 0x00}, filled(4, 0x00)}}),
    [](const testing::TestParamInfo<ItemCase> &info) { return info.param.name; });

class RowEmission : public ModuleTest {};

// In an 8-plane file every second finished row is dropped, in every image type: an 8-bit image
// of height 4 is complete after seven rows of data, and no byte of the eighth is read.
TEST_F(RowEmission, EightPlanesDeliverEveryOtherRow) {
    ts::ItemWriter items;
    for (uint8_t row = 1; row <= 8; ++row)
        items.bitString(Bytes(8, row));
    const Bytes file = gemFile(indexedHeader(8, 4, 8), items.bytes());
    MemoryFile memory(file);
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    stream.readAll();
    EXPECT_EQ(rowsOf(stream),
              (Rows{filled(8, 0xFE), filled(8, 0xFC), filled(8, 0xFA), filled(8, 0xF8)}));
    EXPECT_EQ(notifyKindsOf(stream), notifyKindsFor(4));
    EXPECT_EQ(stream.save().position, 18u + 7 * 10) << "row 8 must not be read";
}

TEST_F(RowEmission, TheEightPlaneAlternationHoldsForRgbRows) {
    const auto decoded =
        decodeAll(module(), gemFile(rgbHeader(1, 2, 8),
                                    {0x80, 0x04, 1, 2, 3, 4, 0x84, 0x80, 0x04, 5, 6, 7, 8}));
    EXPECT_EQ(decoded.rows, (Rows{{0xFE, 0xFD, 0xFC, 0xFB}, {0xFA, 0xF9, 0xF8, 0xF7}}));
}

struct AlternationCase {
    const char *name;
    Bytes data;
    Rows rows;
};

class AlternationWithRepeats : public ModuleTest,
                               public testing::WithParamInterface<AlternationCase> {};

// A delivered row brings all its passes, a dropped row none, and the alternation goes on by
// finished rows, not by passes.
TEST_P(AlternationWithRepeats, RepeatsFollowTheRowTheyBelongTo) {
    const auto decoded = decodeAll(module(), gemFile(indexedHeader(8, 4, 8), GetParam().data));
    EXPECT_EQ(decoded.rows, GetParam().rows);
    EXPECT_TRUE(decoded.done);
}

const Bytes kRunOf3 = {0x00, 0x00, 0xFF, 0x03};
Bytes rowOf(uint8_t value) {
    return {0x80, 0x08, value, value, value, value, value, value, value, value};
}

INSTANTIATE_TEST_SUITE_P(
    EightPlanes, AlternationWithRepeats,
    testing::Values(
        AlternationCase{"DeliveredRowRepeated",
                        concat({kRunOf3, rowOf(1), rowOf(2), rowOf(3), rowOf(4)}),
                        {filled(8, 0xFE), filled(8, 0xFE), filled(8, 0xFE), filled(8, 0xFC)}},
        AlternationCase{
            "DroppedRowRepeatedNotAtAll",
            concat({rowOf(1), kRunOf3, rowOf(2), rowOf(3), rowOf(4), rowOf(5), rowOf(6), rowOf(7)}),
            {filled(8, 0xFE), filled(8, 0xFC), filled(8, 0xFA), filled(8, 0xF8)}}),
    [](const testing::TestParamInfo<AlternationCase> &info) { return info.param.name; });

// A host that never pauses gets every row in one call, then NotifyImageDone; a further call
// returns at once without calling anything.
TEST_F(RowEmission, OneCallDeliversEverythingThenNothingMore) {
    const ts::GemImage image{monoHeader(40, 12), ts::randomRows(monoHeader(40, 12), 12, 6)};
    MemoryFile memory(ts::encodeFile(image, {ts::Strategy::Mixed, 3}));
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    const auto first = stream.read();
    EXPECT_EQ(first.rows, 12u);
    EXPECT_TRUE(first.imageDone);
    EXPECT_EQ(rowsOf(stream), ts::expectedRows(image));
    EXPECT_EQ(notifyKindsOf(stream), notifyKindsFor(12));
    stream.clearCalls();
    memory.clearCalls();
    EXPECT_EQ(stream.read().rows, 0u);
    EXPECT_TRUE(stream.calls().empty());
    EXPECT_TRUE(memory.calls().empty());
}

// A host that pauses after every row gets exactly one row per call, repeats included.
TEST_F(RowEmission, PausingAfterEveryRowGivesOneRowPerCall) {
    MemoryFile memory(gemFile(monoHeader(16, 5), {0x00, 0x00, 0xFF, 0x04, 0x82, 0x02}));
    Pauser pauser(1);
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    for (int call = 0; call < 5; ++call)
        EXPECT_EQ(stream.read().rows, 1u) << "call " << call;
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(rowsOf(stream), (Rows{k00, k00, k00, k00, kFF}));
}

} // namespace
