// Pausing never changes the image: a host that pauses after any rows receives exactly the rows
// and notifications of one uninterrupted call, and a host that returns to a boundary saved at
// any pause receives exactly the rows that followed it, also between the passes of a repeated
// row and on a stream opened afresh.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

// Random rows with scan-line runs of the given counts in turn (0: none); on the planar path the
// run stands before plane 1, 2, 3 or 4 in turn. The height stops one pass short of the rows.
Bytes imageWithRepeats(ts::GemHeader header, uint32_t codedRows, const Bytes &repeats,
                       uint32_t seed) {
    std::vector<ts::CodedRow> rows = ts::randomRows(header, codedRows, seed);
    uint32_t passes = 0;
    bool delivered = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const uint8_t n = repeats[i % repeats.size()]; n != 0) {
            rows[i].repeat = n;
            rows[i].repeatAtPart = static_cast<uint32_t>(i % ts::partsPerRowOf(header));
        }
        delivered = !delivered;
        if (delivered || header.planes != 8)
            passes += std::max<uint32_t>(1, rows[i].repeat.value_or(1));
    }
    header.height = static_cast<uint16_t>(passes - 1);
    return ts::encodeFile({header, rows}, {ts::Strategy::Mixed, seed});
}

struct PausingCase {
    std::string name;
    Bytes file;
};

void PrintTo(const PausingCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<PausingCase> pausingCases() {
    ts::GemHeader longRows = monoHeader(1600, 0);
    return {
        {"Mono", imageWithRepeats(monoHeader(40, 0), 14, {0, 2, 3, 5, 1, 4}, 1)},
        {"IndexedEightPlanes", imageWithRepeats(indexedHeader(12, 0, 8), 16, {3, 0, 2, 4, 0}, 2)},
        {"RgbRowsWiderThan8192", imageWithRepeats(rgbHeader(3000, 0), 6, {2, 0, 3}, 3)},
        {"PlanarRunsAtEveryPlane", imageWithRepeats(planarHeader(20, 0), 12, {2, 3, 0, 4, 5}, 4)},
        {"PlanarEightPlanes",
         imageWithRepeats(planarHeader(20, 0, 8), 20, {2, 3, 4, 0, 5, 2, 3}, 5)},
        {"RepeatedRowsAcrossBlockBoundaries", imageWithRepeats(longRows, 40, {2, 3}, 6)},
        {"RowsOfLengthZero",
         gemFile(monoHeader(0, 7), {0x00, 0x00, 0xFF, 0x03, 0x01, 0x00, 0x00, 0xFF, 0x04})},
        {"RunLongerThanTheImage",
         gemFile(monoHeader(16, 5), {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x02, 0x12, 0x34})},
        {"RepeatedRowCutByTheEndOfTheFile",
         gemFile(monoHeader(32, 6),
                 {0x81, 0x81, 0x81, 0x81, 0x00, 0x00, 0xFF, 0x03, 0x80, 0x03, 0x11, 0x22})},
    };
}

class Pausing : public ModuleTest, public testing::WithParamInterface<PausingCase> {};

TEST_P(Pausing, PausingEveryFewRowsChangesNothing) {
    const Bytes &file = GetParam().file;
    const auto whole = decodeAll(module(), file);
    ASSERT_TRUE(whole.done);
    for (uint32_t every : {1u, 2u, 3u}) {
        const auto paused = decodeAll(module(), file, {.pauseEvery = every});
        EXPECT_EQ(paused, whole) << "pausing every " << every << " rows: "
                                 << gemimg::testhost::describeDifferences(paused, whole);
        EXPECT_GE(paused.readCalls, whole.rows.size() / every);
    }
}

// Going on after a pause, also between the passes of a repeated row whose data crosses a block
// boundary, reads no block that the uninterrupted decode does not: the held row is still there.
TEST_P(Pausing, GoingOnAfterAPauseReadsNoFurtherBlock) {
    const Bytes &file = GetParam().file;
    EXPECT_EQ(blockReadsOf(module(), file, 1), blockReadsOf(module(), file, 0));
}

// Each boundary saved at a pause, restored on a new stream over the same file.
TEST_P(Pausing, EverySavedBoundaryResumesOnANewStream) {
    const Bytes &file = GetParam().file;
    const auto whole = decodeAll(module(), file);
    const SavingDecode saving = decodeSavingEveryRow(module(), file);
    ASSERT_EQ(saving.rows, whole.rows);
    ASSERT_EQ(saving.notifyKinds, whole.notifyKinds);
    ASSERT_EQ(saving.boundaries.size(), whole.rows.size());
    for (const Boundary &b : saving.boundaries) {
        int16_t status = -99;
        EXPECT_EQ(rowsAfterRestore(module(), file, b.save, &status),
                  suffix(whole.rows, b.rowsBefore))
            << "returning to the boundary after row " << b.rowsBefore;
        EXPECT_EQ(status, VwOk);
    }
}

// The same boundaries, restored on the stream that saved them once it has reached the end.
TEST_P(Pausing, EverySavedBoundaryResumesAfterTheEnd) {
    const Bytes &file = GetParam().file;
    const Rows expected = decodeAll(module(), file).rows;
    MemoryFile memory(file);
    Pauser pauser(1);
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    std::vector<Boundary> boundaries{{stream.save(), 0}};
    while (stream.read().rows > 0 && !stream.imageDone())
        boundaries.push_back({stream.save(), stream.rowsDelivered()});
    ASSERT_TRUE(stream.imageDone());
    stream.setListener(nullptr);
    for (auto b = boundaries.rbegin(); b != boundaries.rend(); ++b) {
        stream.clearCalls();
        EXPECT_EQ(stream.restore(b->save), VwOk);
        stream.readAll();
        EXPECT_EQ(rowsOf(stream), suffix(expected, b->rowsBefore))
            << "returning to the boundary after row " << b->rowsBefore;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Pausing, testing::ValuesIn(pausingCases()),
                         [](const testing::TestParamInfo<PausingCase> &info) {
                             return info.param.name;
                         });

class HeldRow : public ModuleTest {};

// Between the passes of a repeated row the stream holds the row: the position told there is
// where the row's data starts, so that the row can be decoded again from it.
TEST_F(HeldRow, TellBetweenPassesReportsTheRowStart) {
    // Row 1 at offset 16: a scan-line run of 3 and a solid run; row 2 at offset 21.
    const Bytes file = gemFile(monoHeader(16, 4), {0x00, 0x00, 0xFF, 0x03, 0x82, 0x02});
    MemoryFile memory(file);
    Pauser pauser(1);
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    std::vector<uint32_t> tells;
    while (!stream.imageDone()) {
        ASSERT_EQ(stream.read().rows, 1u);
        tells.push_back(stream.save().position);
    }
    EXPECT_EQ(tells, (std::vector<uint32_t>{16, 16, 21, 22}));
    const Bytes k00 = {0x00, 0x00}, kFF = {0xFF, 0xFF};
    EXPECT_EQ(rowsOf(stream), (Rows{k00, k00, k00, kFF}));
}

// A held row counts once in the 8-plane alternation and its scan-line run is not taken again:
// pausing inside the repeats of a delivered row still drops the row after it, and only it.
TEST_F(HeldRow, CountsOnceInTheEightPlaneAlternation) {
    // Width 1 at 8 bits: rows of 2 bytes, each here a bit string.
    auto row = [](uint8_t value) { return Bytes{0x80, 0x02, value, 0x00}; };
    const Bytes data = concat({Bytes{0x00, 0x00, 0xFF, 0x04}, row(1), // delivered four times
                               Bytes{0x00, 0x00, 0xFF, 0x05}, row(2), // dropped
                               row(3), row(4), row(5)});
    const Bytes file = gemFile(indexedHeader(1, 6, 8), data);
    const auto paused = decodeAll(module(), file, {.pauseEvery = 1});
    EXPECT_EQ(
        paused.rows,
        (Rows{{0xFE, 0xFF}, {0xFE, 0xFF}, {0xFE, 0xFF}, {0xFE, 0xFF}, {0xFC, 0xFF}, {0xFA, 0xFF}}));
}

} // namespace
