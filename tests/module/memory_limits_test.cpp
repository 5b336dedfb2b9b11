// Limits of the row buffer and the pattern store. Every delivered row lies whole inside the
// buffer (the host reads the whole row through its pointer: the sanitizer build checks every
// byte of it), rows of any width are delivered whole, and bytes that items write past the end
// of the buffer are consumed and dropped, so the rows after them stay in step.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;

struct WideCase {
    const char *name;
    ts::GemHeader header;
};

class WideRows : public ModuleTest, public testing::WithParamInterface<WideCase> {};

TEST_P(WideRows, AreDeliveredWhole) {
    const ts::GemHeader &header = GetParam().header;
    const ts::GemImage image{header, ts::randomRows(header, header.planes == 8 ? 6 : 3, 8)};
    const Bytes file = ts::encodeFile(image, {ts::Strategy::Mixed, 8});
    const auto decoded = decodeAll(module(), file);
    ASSERT_EQ(decoded.rows.size(), header.height);
    EXPECT_EQ(decoded.rows[0].size(), ts::rowBytesOf(header));
    EXPECT_EQ(decoded.rows, ts::expectedRows(image));
    EXPECT_EQ(decodeAll(module(), file, {.pauseEvery = 1}), decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WideRows,
    testing::Values(WideCase{"Rgb4000", rgbHeader(4000, 3)},
                    WideCase{"Rgb65535", rgbHeader(65535, 2)},
                    WideCase{"Indexed9000", indexedHeader(9000, 3, 4)},
                    WideCase{"IndexedEightPlanes9000", indexedHeader(9000, 3, 8)},
                    WideCase{"Planar65535", planarHeader(65535, 2)},
                    // 8194 bytes: the buffer ends inside the four bytes of a plane row's last
                    // data byte.
                    WideCase{"Planar16386", planarHeader(16386, 2)},
                    WideCase{"Mono65535", monoHeader(65535, 2)}),
    [](const testing::TestParamInfo<WideCase> &info) { return info.param.name; });

struct OverrunCase {
    const char *name;
    ts::GemHeader header;
    Bytes data;
    Rows rows;
};

class PastTheBuffer : public ModuleTest, public testing::WithParamInterface<OverrunCase> {};

TEST_P(PastTheBuffer, BytesAreConsumedAndDropped) {
    const OverrunCase &c = GetParam();
    const auto decoded = decodeAll(module(), gemFile(c.header, c.data));
    EXPECT_EQ(decoded.rows, c.rows);
    EXPECT_TRUE(decoded.done);
}

std::vector<OverrunCase> overrunCases() {
    std::vector<OverrunCase> cases;
    const Bytes tail = {0x80, 0x01, 0x5A}; // the next row: 0xA5, then whatever follows
    {
        // One pattern run of 255 copies of 1000 bytes from the start of a 1-byte row.
        const Bytes pattern = randomBytes(1000, 1);
        cases.push_back({"PatternRunFarPastTheBuffer",
                         withPatternLength(monoHeader(8, 2), 1000),
                         concat({Bytes{0x00, 0xFF}, pattern, tail}),
                         {{uint8_t(~pattern[0])}, {0xA5}}});
    }
    {
        // A pattern as long as a header can say, repeated three times.
        const Bytes pattern = randomBytes(65535, 2);
        cases.push_back({"PatternOf65535Bytes",
                         withPatternLength(monoHeader(8, 2), 65535),
                         concat({Bytes{0x00, 0x03}, pattern, tail}),
                         {{uint8_t(~pattern[0])}, {0xA5}}});
    }
    {
        // A bit string that crosses the end of an 8192-byte row, the row buffer's own length.
        const Bytes bits = randomBytes(200, 3);
        ts::ItemWriter items;
        items.clearRuns(8100).bitString(bits).raw(tail).setRuns(8191);
        cases.push_back({"BitStringAcrossTheEndOfAFullBuffer",
                         monoHeader(65535, 2),
                         items.take(),
                         {concat({filled(8100, 0xFF), ts::complemented(std::span(bits).first(92))}),
                          concat({Bytes{0xA5}, filled(8191, 0x00)})}});
    }
    {
        // The same across the end of a 9000-byte row, whose buffer is just as long.
        const Bytes bits = randomBytes(255, 4);
        ts::ItemWriter items;
        items.clearRuns(8950).bitString(bits).raw(tail).setRuns(8999);
        cases.push_back({"BitStringAcrossTheEndOfAWideRow",
                         rgbHeader(3000, 2),
                         items.take(),
                         {concat({filled(8950, 0xFF), ts::complemented(std::span(bits).first(50))}),
                          concat({Bytes{0xA5}, filled(8999, 0x00)})}});
    }
    {
        // Solid runs and a pattern run whose copies are cut by the end of the buffer, in a row
        // as long as the buffer: each rows' last bytes come from the item that crosses the end.
        const ts::GemHeader header = withPatternLength(monoHeader(65535, 3), 7);
        const Bytes pattern = randomBytes(7, 8);
        ts::ItemWriter items;
        items.clearRuns(8150).setRun(127);
        items.setRuns(8188).clearRun(1).raw({0x7F});
        items.clearRuns(8180).patternRun(9, pattern);
        Bytes patterned;
        for (int copy = 0; copy < 2; ++copy)
            patterned.insert(patterned.end(), pattern.begin(), pattern.end());
        cases.push_back(
            {"RunsAcrossTheEndOfTheBuffer",
             header,
             items.take(),
             {concat({filled(8150, 0xFF), filled(42, 0x00)}),
              concat({filled(8188, 0x00), filled(4, 0xFF)}),
              concat({filled(8180, 0xFF), ts::complemented(std::span(patterned).first(12))})}});
    }
    {
        // The planar path in a 32768-byte row: a solid run of 127 plane bytes (508 output
        // bytes) and a bit string (4 per byte) that cross the end of the buffer.
        const ts::GemHeader header = planarHeader(65535, 1);
        const Bytes bits = randomBytes(40, 9);
        ts::ItemWriter items;
        items.setRuns(8150).clearRun(127);     // plane 1: set, then clear
        items.clearRuns(8180).bitString(bits); // plane 2
        items.setRuns(8192).clearRuns(8192);   // plane 3 set, plane 4 clear
        ts::CodedRow row;
        row.parts = {concat({filled(8150, 0xFF), filled(42, 0x00)}),
                     concat({filled(8180, 0x00), std::span(bits).first(12)}), filled(8192, 0xFF),
                     filled(8192, 0x00)};
        cases.push_back({"PlanarItemsAcrossTheEndOfTheBuffer",
                         header,
                         items.take(),
                         {ts::decodedRow(header, row)}});
    }
    {
        // Planar: one pattern run writes 4 x 255 x 3000 output bytes for one 4-byte plane row.
        const ts::GemHeader header = withPatternLength(planarHeader(8, 2), 3000);
        const Bytes pattern = randomBytes(3000, 5);
        const ts::CodedRow first{{{pattern[0]}, {0x00}, {0x00}, {0x00}}, {}, 0};
        const ts::CodedRow second{{{0x00}, {0x00}, {0x00}, {0x00}}, {}, 0};
        cases.push_back({"PlanarPatternRunFarPastTheBuffer",
                         header,
                         concat({Bytes{0x00, 0xFF}, pattern, filled(3 + 4, 0x01)}),
                         {ts::decodedRow(header, first), ts::decodedRow(header, second)}});
    }
    {
        const ts::GemHeader header = withPatternLength(planarHeader(8, 1), 65535);
        const Bytes pattern = randomBytes(65535, 6);
        const ts::CodedRow row{{{pattern[0]}, {0x00}, {0x00}, {0x00}}, {}, 0};
        cases.push_back({"PlanarPatternOf65535Bytes",
                         header,
                         concat({Bytes{0x00, 0x02}, pattern, Bytes{0x01, 0x01, 0x01}}),
                         {ts::decodedRow(header, row)}});
    }
    {
        // A bit string of 255 bytes spreads over 1020 output bytes of a 4-byte plane row.
        const ts::GemHeader header = planarHeader(8, 1);
        const Bytes bits = randomBytes(255, 7);
        const ts::CodedRow row{{{bits[0]}, {0x00}, {0x00}, {0x00}}, {}, 0};
        cases.push_back({"PlanarBitStringPastTheRow",
                         header,
                         concat({Bytes{0x80, 0xFF}, bits, Bytes{0x01, 0x01, 0x01}}),
                         {ts::decodedRow(header, row)}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Items, PastTheBuffer, testing::ValuesIn(overrunCases()),
                         [](const testing::TestParamInfo<OverrunCase> &info) {
                             return info.param.name;
                         });

} // namespace
