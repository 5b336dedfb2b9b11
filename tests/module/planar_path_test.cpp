// The planar path: four plane rows spread into 4-bit pixels, two to a byte, the left pixel in
// the high nibble and bit k the complement of plane k + 1; 8-plane files show planes 1 to 4.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

struct PlanarCase {
    std::string name;
    ts::GemHeader header;
    Bytes data;
    Rows rows;
};

class PlanarItems : public ModuleTest, public testing::WithParamInterface<PlanarCase> {};

TEST_P(PlanarItems, DecodeToTheseRows) {
    const PlanarCase &c = GetParam();
    const Bytes file = gemFile(c.header, c.data);
    const auto decoded = decodeAll(module(), file);
    EXPECT_EQ(decoded.rows, c.rows);
    EXPECT_TRUE(decoded.done);
    const auto paused = decodeAll(module(), file, {.pauseEvery = 1});
    EXPECT_EQ(paused, decoded) << gemimg::testhost::describeDifferences(paused, decoded);
}

const Bytes kIndex14 = filled(4, 0xEE), kIndex15 = filled(4, 0xFF);

std::vector<PlanarCase> planarCases() {
    std::vector<PlanarCase> cases = {
        {"SolidRunsOfEachPlane", planarHeader(8, 1), {0x81, 0x01, 0x01, 0x01}, {kIndex14}},
        {"BitStringOfPlaneOne",
         planarHeader(8, 1),
         {0x80, 0x01, 0xC0, 0x01, 0x01, 0x01},
         {{0xEE, 0xFF, 0xFF, 0xFF}}},
        {"PatternRunSpreadsEveryCopy",
         withPatternLength(planarHeader(16, 1), 1),
         {0x00, 0x02, 0xF0, 0x02, 0x02, 0x02},
         {{0xEE, 0xEE, 0xFF, 0xFF, 0xEE, 0xEE, 0xFF, 0xFF}}},
        {"PatternRunOfCountZeroWritesNothing",
         planarHeader(16, 1),
         {0x81, 0x00, 0x00, 0xAA, 0x55, 0x81, 0x02, 0x02, 0x02},
         {filled(8, 0xEE)}},
        // Width 10 gives rows of 6 bytes: one plane byte (4 output bytes) is not enough.
        {"WidthTenTakesTwoPlaneBytes",
         planarHeader(10, 2),
         {0x81, 0x01, 0x81, 0x01, 0x81, 0x01, 0x81, 0x01, 0x02, 0x02, 0x02, 0x02},
         {{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}, filled(6, 0xFF)}},
        // Past the end of the file every byte, 0xFF, is a run that clears the plane's bits.
        {"PlanesPastTheEndAreCleared",
         planarHeader(8, 2),
         {0x01},
         {filled(4, 0x11), filled(4, 0x00)}},
        // Planes 5 to 8 of each scan line are decoded and dropped, a scan-line run among them
        // too; the stream ends before the last scan line's planes 5 to 8.
        {"EightPlanesShowPlanesOneToFour",
         planarHeader(8, 2, 8),
         {0x81, 0x01, 0x01, 0x01, 0x00, 0x00, 0xFF, 0x03, 0x81, 0x81, 0x81, 0x81, 0x01, 0x01, 0x01,
          0x01},
         {kIndex14, kIndex15}},
        {"EightPlanesRunAtTheStartRepeatsPlanesOneToFour",
         planarHeader(8, 4, 8),
         {0x00, 0x00, 0xFF, 0x03, 0x81, 0x01, 0x01, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01, 0x01, 0x01,
          0x01},
         {kIndex14, kIndex14, kIndex14, kIndex15}},
    };
    // A scan-line run at the start of any of the four plane rows repeats the row they make.
    for (int plane = 1; plane <= 4; ++plane) {
        Bytes data;
        for (int p = 1; p <= 4; ++p) {
            if (p == plane) data.insert(data.end(), {0x00, 0x00, 0xFF, 0x03});
            data.push_back(p == 1 ? 0x81 : 0x01);
        }
        data.insert(data.end(), {0x01, 0x01, 0x01, 0x01});
        cases.push_back({"ScanLineRunAtPlane" + std::to_string(plane),
                         planarHeader(8, 4),
                         data,
                         {kIndex14, kIndex14, kIndex14, kIndex15}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Planar, PlanarItems, testing::ValuesIn(planarCases()),
                         [](const testing::TestParamInfo<PlanarCase> &info) {
                             return info.param.name;
                         });

class PlanarPath : public ModuleTest {};

TEST_F(PlanarPath, TheLastScanLinesPlanesFiveToEightAreNeverRead) {
    const Bytes data = {0x81, 0x01, 0x01, 0x01, 0x81, 0x81, 0x81,
                        0x81, 0x01, 0x01, 0x01, 0x01, 0x80, 0xFF};
    MemoryFile memory(gemFile(planarHeader(8, 2, 8), data));
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), (Rows{kIndex14, kIndex15}));
    EXPECT_EQ(stream.save().position, 16u + 12u);
}

struct LongPatternCase {
    const char *name;
    ts::GemHeader header;
};

class LongPatterns : public ModuleTest, public testing::WithParamInterface<LongPatternCase> {};

// A pattern of any length is read whole and every copy is written whole, on both paths: rows
// made of two copies of a 600-byte pattern come out as those copies, and the row after them is
// read in step.
TEST_P(LongPatterns, EveryCopyIsWrittenWhole) {
    ts::GemHeader header = GetParam().header;
    header.patternLength = 600;
    const uint32_t partBytes = ts::partBytesOf(header);
    ASSERT_EQ(partBytes, 1200u);
    ts::ItemWriter items;
    ts::CodedRow patterned;
    for (uint32_t part = 0; part < ts::partsPerRowOf(header); ++part) {
        const Bytes pattern = randomBytes(600, 10 + part);
        items.patternRun(2, pattern);
        patterned.parts.push_back(concat({pattern, pattern}));
    }
    const ts::GemImage image{header, {patterned, ts::randomRows(header, 1, 20)[0]}};
    const Bytes data = concat({items.bytes(), ts::encodeData({header, {image.rows[1]}})});
    const auto decoded = decodeAll(module(), gemFile(header, data));
    EXPECT_EQ(decoded.rows, ts::expectedRows(image));
}

INSTANTIATE_TEST_SUITE_P(Paths, LongPatterns,
                         testing::Values(LongPatternCase{"Planar", planarHeader(9600, 2)},
                                         LongPatternCase{"Mono", monoHeader(9600, 2)},
                                         LongPatternCase{"EightPlanes", planarHeader(9600, 1, 8)}),
                         [](const testing::TestParamInfo<LongPatternCase> &info) {
                             return info.param.name;
                         });

} // namespace
