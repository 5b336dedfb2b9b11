/*
 * Pins the bytes that headerBytes and ItemWriter produce to literal values. The header tests fill
 * a GemHeader and check the size, order and content of its output. The item tests run from a
 * table, where each case writes to a fresh ItemWriter and names the bytes expected of it. A last
 * test checks that refused counts throw and leave the writer empty.
 */
#include "support/gem_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using gemimg::testsupport::GemHeader;
using gemimg::testsupport::headerBytes;
using gemimg::testsupport::ItemWriter;
using Bytes = std::vector<uint8_t>;

TEST(GemHeaderBytes, WordsAreBigEndianAndWord8OnlyFor9WordHeaders) {
    GemHeader eight;
    eight.width = 0x1234;
    eight.height = 0x00AB;
    // Eight words of two bytes, high byte first, so 0x1234 becomes 0x12, 0x34. The six words
    // before the width are the defaults of GemHeader, among them the header length of 8.
    EXPECT_EQ(headerBytes(eight),
              (Bytes{0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0x12, 0x34, 0, 0xAB}));

    GemHeader nine = eight;
    nine.headerWords = 9;
    nine.modeWord = 0x0102;
    const Bytes bytes = headerBytes(nine);
    // Stops the test if the output is short, since bytes 16 and 17, the ninth word, are read
    // below.
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes[3], 9);
    EXPECT_EQ(bytes[16], 0x01);
    EXPECT_EQ(bytes[17], 0x02);

    GemHeader ten = eight;
    ten.headerWords = 10; // word 8 is not read for 10 words, so it is not written either
    EXPECT_EQ(headerBytes(ten).size(), 16u);
}

TEST(GemHeaderBytes, FillerWordsFollowTheHeaderVerbatim) {
    GemHeader header;
    header.headerWords = 17;
    // Only the words given are written: 16 bytes and two fillers of 2 make 20, although the header
    // declares 17 words.
    header.fillerWords = {0xBEEF, 0x0001};
    const Bytes bytes = headerBytes(header);
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), (Bytes{0xBE, 0xEF, 0x00, 0x01}));
}

// The name becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ItemCase {
    const char *name;
    std::function<void(ItemWriter &)> write;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ItemCase. Without it a failure would print the raw bytes of the object.
void PrintTo(const ItemCase &c, std::ostream *out) {
    *out << c.name;
}

class ItemBytes : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemBytes, WritesTheItemsFileBytes) {
    ItemWriter writer;
    GetParam().write(writer);
    EXPECT_EQ(writer.bytes(), GetParam().expected);
}

// A clear run is its count, and a set run adds 0x80 to it: 5 gives 0x05 or 0x85. One such byte
// holds at most 127, so 130 is split into 127 and 3, and 254 into twice 127.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemBytes,
    testing::Values(
        ItemCase{"clearRun", [](ItemWriter &w) { w.clearRun(5); }, {0x05}},
        ItemCase{"clearRun127", [](ItemWriter &w) { w.clearRun(127); }, {0x7F}},
        ItemCase{"setRun", [](ItemWriter &w) { w.setRun(5); }, {0x85}},
        ItemCase{"setRun127", [](ItemWriter &w) { w.setRun(127); }, {0xFF}},
        ItemCase{"clearRunsSplit", [](ItemWriter &w) { w.clearRuns(130); }, {0x7F, 0x03}},
        ItemCase{"setRunsSplit", [](ItemWriter &w) { w.setRuns(254); }, {0xFF, 0xFF}},
        ItemCase{"bitString",
                 [](ItemWriter &w) {
                     // 0x80 opens the item, then comes the number of bytes, 2, then the bytes
                     // unchanged.
                     w.bitString(Bytes{0x0F, 0xF0});
                 },
                 {0x80, 0x02, 0x0F, 0xF0}},
        ItemCase{"emptyBitString", [](ItemWriter &w) { w.bitString({}); }, {0x80, 0x00}},
        ItemCase{"patternRun",
                 [](ItemWriter &w) {
                     // After the zero byte comes the repeat count, 3. The pattern is written once
                     // and its length is not stored.
                     w.patternRun(3, Bytes{0xAA, 0x55});
                 },
                 {0x00, 0x03, 0xAA, 0x55}},
        ItemCase{"scanLineRun", [](ItemWriter &w) { w.scanLineRun(3); }, {0x00, 0x00, 0xFF, 0x03}},
        ItemCase{"chained",
                 [](ItemWriter &w) { w.scanLineRun(2).setRun(1).raw({0x42}); },
                 {0x00, 0x00, 0xFF, 0x02, 0x81, 0x42}}),
    [](const testing::TestParamInfo<ItemCase> &info) { return info.param.name; });

// One writer takes all the refused calls, so the empty result at the end shows that each threw
// before adding a byte.
TEST(ItemWriterLimits, CountsOutsideAnItemsRangeAreRefused) {
    ItemWriter w;
    EXPECT_THROW(w.clearRun(0), std::invalid_argument);   // would be a pattern run
    EXPECT_THROW(w.clearRun(128), std::invalid_argument); // would be a set run
    EXPECT_THROW(w.setRun(0), std::invalid_argument);     // would be a bit string
    // The length of a bit string is stored in one byte, which ends at 255.
    EXPECT_THROW(w.bitString(Bytes(256)), std::invalid_argument);
    EXPECT_TRUE(w.bytes().empty());
}

} // namespace
