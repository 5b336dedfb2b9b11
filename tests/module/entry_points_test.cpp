// The module's boundary: the EntryTable, the per-stream and local blocks, the saved record and
// the routine slots, driven through the exported routines as a host calls them.
#include "module_fixtures.h"

#include <array>
#include <cstring>

namespace {

using namespace gemimg::moduletest;
using gemimg::picture::ModuleRoutines;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;
using gemimg::testhost::StreamOptions;

// Turns a routine of any signature into the one pointer type the table and the slots hold. The
// language guarantees only that such a pointer compares equal after the conversion and can be cast
// back, so it must regain its own type before it is called.
VwRoutine asRoutine(auto fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

// Only its address matters: a non-null pointer that no module routine shares, so an entry still
// holding it was not written, not even with null.
int32_t sentinelRoutine() {
    return 0;
}

// Has the signature of a SoNotify routine; its nonzero answer after a row asks the stream to stop
// there.
int32_t alwaysPause(int32_t, int32_t, uint32_t, uint32_t) {
    return 1;
}

// A mono image of four different rows.
Bytes fourRowImage() {
    // A row is 16 pixels, so two bytes. 0x02 codes two zero bytes, 0x82 two bytes of set bits,
    // 0x80 0x02 a bit string of the two bytes after it, and 0x01 0x81 one zero byte and then one
    // 0xFF.
    return gemFile(monoHeader(16, 4), {0x02, 0x82, 0x80, 0x02, 0x12, 0x34, 0x01, 0x81});
}

// Leaves SoIdNotify out, so that slot 5 holds a routine of the host only if the test itself puts
// one there.
StreamOptions withoutNotify() {
    return {.installIds = {SoIdSectionStart, SoIdImageHeader, SoIdImageRow}};
}

class EntryTable : public ModuleTest, public testing::WithParamInterface<uint32_t> {};

// Entries the count does not reach keep what the host had there.
TEST_P(EntryTable, FillsTheEntriesTheCountAsksFor) {
    const uint32_t count = GetParam();
    // The expectations below follow the low 16 bits: 0x10013 counts as 19, 0x10016 as 22 and
    // 0x10000 as 0.
    const uint16_t size = static_cast<uint16_t>(count);
    const gemimg::picture::ModuleRoutines &r = module().routines();
    // Longer than the 22 entries that are ever filled, so that a write past them shows up as a
    // lost sentinel.
    std::array<VwRoutine, 30> table;
    table.fill(asRoutine(&sentinelRoutine));

    EXPECT_EQ(r.VwGetRtns(table.data(), count), table.data());

    // Listed in entry order: entry k is expected at index k - 1.
    const std::array<VwRoutine, 15> named = {
        asRoutine(r.VwStreamOpen), asRoutine(r.VwStreamSection), asRoutine(r.VwStreamRead),
        asRoutine(r.VwStreamTell), asRoutine(r.VwStreamSeek),    asRoutine(r.VwGetInfo),
        asRoutine(r.VwGetData),    asRoutine(r.VwSetData),       asRoutine(r.VwLocalUp),
        asRoutine(r.VwLocalDown),  asRoutine(r.VwAllocProc),     asRoutine(r.VwFreeProc),
        asRoutine(r.VwSetUser),    asRoutine(r.VwSetSoRtn),      asRoutine(r.VwStreamClose)};
    for (std::size_t k = 1; k <= 15; ++k)
        EXPECT_EQ(table[k - 1], named[k - 1]) << "entry " << k;
    // Entries 1 to 18 are filled whatever the count, even 0, so a host must have room for 18.
    // Entries 16 and 17 are written as null, not left alone.
    EXPECT_EQ(table[15], nullptr);
    EXPECT_EQ(table[16], nullptr);
    const VwRoutine noOp = asRoutine(r.VwDoSpecial);
    EXPECT_EQ(table[17], noOp);
    EXPECT_EQ(table[18], size >= 19 ? noOp : asRoutine(&sentinelRoutine));
    // These three come together or not at all: a count of 21 leaves entries 20 and 21 untouched
    // too.
    for (std::size_t k = 20; k <= 22; ++k)
        EXPECT_EQ(table[k - 1], size >= 22 ? nullptr : asRoutine(&sentinelRoutine))
            << "entry " << k;
    for (std::size_t k = 23; k <= table.size(); ++k)
        EXPECT_EQ(table[k - 1], asRoutine(&sentinelRoutine)) << "entry " << k;
}

// The counts lie on both sides of each step, at 18 to 19 and 21 to 22, and repeat some of them
// with high bits set.
INSTANTIATE_TEST_SUITE_P(Counts, EntryTable,
                         testing::Values(0u, 17u, 18u, 19u, 21u, 22u, 30u, 0x10000u, 0x10013u,
                                         0x10016u, 0xFFFFFFFFu),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                             return "Count" + std::to_string(info.param);
                         });

class Blocks : public ModuleTest {};

TEST_F(Blocks, TheNoOpIsOneRoutineUnderFourNamesAndAnswersZero) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    EXPECT_EQ(asRoutine(r.VwGetSectionData), asRoutine(r.VwDoSpecial));
    EXPECT_EQ(asRoutine(r.VwSetSectionData), asRoutine(r.VwDoSpecial));
    EXPECT_EQ(asRoutine(r.VwStreamReadRecord), asRoutine(r.VwDoSpecial));
    EXPECT_EQ(r.VwDoSpecial(), 0);
    EXPECT_EQ(r.VwStreamReadRecord(), 0);
}

TEST_F(Blocks, AFreshProcBlockSavesSixteenZeroBytes) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    void *proc = r.VwAllocProc();
    ASSERT_NE(proc, nullptr);
    std::array<uint8_t, 24> saved;
    // A nonzero fill tells a written zero from a byte left alone; the last eight bytes guard
    // against a longer write.
    saved.fill(0xA5);
    r.VwGetData(saved.data(), proc);
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i], i < 16 ? 0x00 : 0xA5) << "byte " << i;
    r.VwFreeProc(proc);
    // Freeing null must be harmless.
    r.VwFreeProc(nullptr);
}

TEST_F(Blocks, SetDataThenGetDataGivesTheSameSixteenBytes) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    void *proc = r.VwAllocProc();
    const Bytes source = randomBytes(16, 7);
    r.VwSetData(source.data(), proc);
    Bytes copy(20, 0xA5);
    r.VwGetData(copy.data(), proc);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 16), source);
    EXPECT_EQ(Bytes(copy.begin() + 16, copy.end()), filled(4, 0xA5)) << "written past 16 bytes";
    r.VwFreeProc(proc);
}

TEST_F(Blocks, LocalDownHandsBackTheHostFile) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    MemoryFile file(fourRowImage());
    void *proc = r.VwAllocProc();
    void *local = nullptr;
    r.VwLocalUp(file.hostFile(), &local, proc);
    ASSERT_NE(local, nullptr);
    HostFile *returned = nullptr;
    EXPECT_EQ(r.VwLocalDown(local, &returned), file.hostFile());
    EXPECT_EQ(returned, file.hostFile());
    r.VwFreeProc(proc);

    // Starts non-null, so that the null found afterwards must have been written by VwLocalDown.
    HostFile *none = file.hostFile();
    EXPECT_EQ(r.VwLocalDown(nullptr, &none), nullptr);
    EXPECT_EQ(none, nullptr);
}

// Each stream lives in its own blocks: two streams read in turn deliver what each delivers alone.
TEST_F(Blocks, InterleavedStreamsDoNotShareState) {
    const ts::GemImage a{monoHeader(24, 9), ts::randomRows(monoHeader(24, 9), 9, 1)};
    ts::GemImage b{planarHeader(20, 6, 8), ts::randomRows(planarHeader(20, 6, 8), 12, 2)};
    b.rows = ts::withScanLineRuns(b.rows);
    const Bytes fileA = ts::encodeFile(a), fileB = ts::encodeFile(b);
    MemoryFile memoryA(fileA), memoryB(fileB);
    // Without pauses the first read would deliver a whole image and the streams would never
    // alternate. Each stream has a pauser of its own.
    Pauser pauseA(1), pauseB(1);
    Stream streamA(module(), memoryA, &pauseA), streamB(module(), memoryB, &pauseB);
    ASSERT_TRUE(openAndSection(streamA));
    ASSERT_TRUE(openAndSection(streamB));
    // Ends when a round yields no row from either stream, so a stuck stream fails the comparison
    // below instead of looping forever.
    for (bool progress = true; progress;) {
        progress = false;
        if (!streamA.imageDone()) progress |= streamA.read().rows > 0;
        if (!streamB.imageDone()) progress |= streamB.read().rows > 0;
    }
    EXPECT_EQ(rowsOf(streamA), decodeAll(module(), fileA).rows);
    EXPECT_EQ(rowsOf(streamB), decodeAll(module(), fileB).rows);
}

struct SlotCase {
    int32_t id;
    bool stored;
};

class RoutineSlots : public ModuleTest, public testing::WithParamInterface<SlotCase> {};

// Only the low 16 bits of the id count, as a signed number; ids outside 1 to 114 store nothing.
TEST_P(RoutineSlots, StoresOnlyForIdsOneTo114) {
    const auto [id, stored] = GetParam();
    MemoryFile file(fourRowImage());
    Stream stream(module(), file, nullptr, withoutNotify());
    // The routine comes back whether or not the id was stored, so the return value cannot tell the
    // two apart; the row count below does.
    EXPECT_EQ(module().routines().VwSetSoRtn(id, asRoutine(&alwaysPause), stream.proc()),
              asRoutine(&alwaysPause));
    ASSERT_TRUE(openAndSection(stream));
    // A pausing SoNotify in slot 5 stops the stream after the first row.
    EXPECT_EQ(stream.read().rows, stored && (id & 0xFFFF) == SoIdNotify ? 1u : 4u);
}

// 0x10005 and -0xFFFB both have 5 as their low 16 bits and so reach the SoNotify slot. 0x8005 is
// negative as a signed 16-bit number, and 0x10000 comes down to 0.
INSTANTIATE_TEST_SUITE_P(Ids, RoutineSlots,
                         testing::Values(SlotCase{SoIdNotify, true}, SlotCase{0x10005, true},
                                         SlotCase{-0xFFFB, true}, SlotCase{0, false},
                                         SlotCase{115, false}, SlotCase{-5, false},
                                         SlotCase{0x8005, false}, SlotCase{0x10000, false},
                                         SlotCase{114, true}, SlotCase{1, true}),
                         [](const testing::TestParamInfo<SlotCase> &info) {
                             const int32_t id = info.param.id;
                             // Test names may not contain a minus sign, so negative ids are
                             // spelled out.
                             return (id < 0 ? "Minus" : "Id") + std::to_string(id < 0 ? -id : id);
                         });

// A null routine stands for the no-op: it is stored and returned, and the stream never pauses.
TEST_F(Blocks, ANullRoutineInstallsTheNoOp) {
    MemoryFile file(fourRowImage());
    Pauser pauser(1);
    Stream stream(module(), file, &pauser);
    const gemimg::picture::ModuleRoutines &r = module().routines();
    EXPECT_EQ(r.VwSetSoRtn(SoIdNotify, nullptr, stream.proc()), asRoutine(r.VwDoSpecial));
    // Id 0 has no slot, yet null is still answered with the no-op.
    EXPECT_EQ(r.VwSetSoRtn(0, nullptr, stream.proc()), asRoutine(r.VwDoSpecial));
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.read().rows, 4u);
    // The no-op has replaced the pauser's own routine, so no notification is recorded.
    EXPECT_TRUE(notifyKindsOf(stream).empty());
}

// VwLocalUp resets every slot: a routine installed before it is forgotten.
TEST_F(Blocks, LocalUpForgetsRoutinesInstalledBeforeIt) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    // Static, so that the lambda captures nothing and can become a plain function pointer; set to
    // 0 by hand because it outlives a run of the test.
    static uint32_t rows;
    rows = 0;
    const auto countRow = [](const uint8_t *, uint32_t, uint32_t) -> int32_t {
        ++rows;
        return 0;
    };
    MemoryFile file(fourRowImage());
    void *proc = r.VwAllocProc();
    r.VwSetSoRtn(SoIdNotify, asRoutine(&alwaysPause), proc);
    void *local = nullptr;
    r.VwLocalUp(file.hostFile(), &local, proc);
    // Installed after VwLocalUp, or it would be forgotten as well and no row would be counted.
    r.VwSetSoRtn(SoIdImageRow, asRoutine(+countRow), proc);
    FormatInfo info;
    ASSERT_EQ(r.VwStreamOpen(local, FileIdGemImg, 0, &info, proc), VwOk);
    r.VwStreamSection(local, proc);
    EXPECT_EQ(r.VwStreamRead(local, proc), 0);
    EXPECT_EQ(rows, 4u) << "the pausing SoNotify from before VwLocalUp was still called";
    r.VwStreamClose(local, proc);
    HostFile *returned = nullptr;
    r.VwLocalDown(local, &returned);
    r.VwFreeProc(proc);
}

} // namespace
