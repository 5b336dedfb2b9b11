// The exported routines that manage a stream's blocks, its routine slots and its saved record.
#include <cstring>

#include "gem/stream.h"
#include "interface/blocks.h"

using namespace gemimg;

extern "C" {

// The address matters as much as the result: noOpRoutine() hands it out, and installed() compares
// slots with it to recognise one without a host routine.
VW_API int32_t VwDoSpecial(void) {
    return 0;
}

// The same no-op under the names hosts look it up by.
VW_API int32_t VwGetSectionData(void) __attribute__((alias("VwDoSpecial")));
VW_API int32_t VwSetSectionData(void) __attribute__((alias("VwDoSpecial")));
VW_API int32_t VwStreamReadRecord(void) __attribute__((alias("VwDoSpecial")));

// Entry numbers count from 1, so entry k lies at table[k - 1]. The entries up to EntryNoOp are
// written whatever count says, so the table must have room for them.
VW_API VwRoutine *VwGetRtns(VwRoutine *table, uint32_t count) {
    auto entry = [table](int k) -> VwRoutine & { return table[k - 1]; };
    auto routine = [](auto fn) { return reinterpret_cast<VwRoutine>(fn); };
    entry(EntryStreamOpen) = routine(&VwStreamOpen);
    entry(EntryStreamSection) = routine(&VwStreamSection);
    entry(EntryStreamRead) = routine(&VwStreamRead);
    entry(EntryStreamTell) = routine(&VwStreamTell);
    entry(EntryStreamSeek) = routine(&VwStreamSeek);
    entry(EntryGetInfo) = routine(&VwGetInfo);
    entry(EntryGetData) = routine(&VwGetData);
    entry(EntrySetData) = routine(&VwSetData);
    entry(EntryLocalUp) = routine(&VwLocalUp);
    entry(EntryLocalDown) = routine(&VwLocalDown);
    entry(EntryAllocProc) = routine(&VwAllocProc);
    entry(EntryFreeProc) = routine(&VwFreeProc);
    entry(EntrySetUser) = routine(&VwSetUser);
    entry(EntrySetSoRtn) = routine(&VwSetSoRtn);
    entry(EntryStreamClose) = routine(&VwStreamClose);
    entry(16) = nullptr;
    entry(17) = nullptr;
    entry(EntryNoOp) = noOpRoutine();
    // Only the low 16 bits of the count matter: 0x10005 is taken as 5.
    const uint16_t size = static_cast<uint16_t>(count);
    if (size >= EntryNoOp2) entry(EntryNoOp2) = noOpRoutine();
    // A smaller count leaves the entries from 20 on untouched rather than cleared.
    if (size >= EntryTableFull)
        for (int k = 20; k <= EntryTableFull; ++k)
            entry(k) = nullptr;
    return table;
}

// The block starts zero-filled, so its routine slots are null until VwLocalUp fills them;
// installed() yields null for those as well.
VW_API void *VwAllocProc(void) {
    const platform::Allocation block = platform::allocateBlock(sizeof(ProcBlock));
    if (block.data == nullptr) return nullptr;
    // The block carries its own allocation record, so that VwFreeProc can release it from the bare
    // pointer.
    asProc(block.data)->self = block;
    return block.data;
}

// A row buffer the host never closed is released with the block rather than lost.
VW_API void VwFreeProc(void *proc) {
    // The image lies inside the block, so the stream is closed before the memory goes.
    if (proc == nullptr) return;
    closeStream(asProc(proc)->image);
    platform::releaseBlock(asProc(proc)->self);
}

// If memory runs out, the host gets a null local block; fileOf then yields no file, and the reader
// finds no bytes.
VW_API void VwLocalUp(HostFile *file, void **localOut, void *proc) {
    const platform::Allocation block = platform::allocateBlock(sizeof(LocalBlock));
    if (block.data != nullptr) {
        asLocal(block.data)->file = file;
        asLocal(block.data)->self = block;
    }
    if (localOut != nullptr) *localOut = block.data;
    // This drops routines installed earlier, so VwSetSoRtn has to come after this call. The user
    // words stay.
    if (proc != nullptr) resetRoutines(asProc(proc)->host);
}

VW_API HostFile *VwLocalDown(void *local, HostFile **fileOut) {
    // The file pointer is read out before the block holding it is released.
    HostFile *file = fileOf(local);
    if (local != nullptr) platform::releaseBlock(asLocal(local)->self);
    if (fileOut != nullptr) *fileOut = file;
    return file;
}

VW_API void VwSetUser(uint32_t user1, uint32_t user2, void *proc) {
    if (proc == nullptr) return;
    asProc(proc)->host.userWord1 = user1;
    asProc(proc)->host.userWord2 = user2;
}

VW_API VwRoutine VwSetSoRtn(int32_t id, VwRoutine routine, void *proc) {
    const VwRoutine stored = routine != nullptr ? routine : noOpRoutine();
    // The id is cut to a signed 16-bit number: 0x10001 selects id 1, while 0xFFFF becomes -1 and
    // stores nothing.
    const int16_t slotId = static_cast<int16_t>(id);
    if (proc != nullptr && slotId >= 1 && slotId <= SoIdCount)
        asProc(proc)->host.slots[slotId - 1] = stored;
    // The answer is the same whether or not anything was stored; for a null routine it is the
    // no-op.
    return stored;
}

VW_API void VwGetData(void *dest16, void *proc) {
    if (dest16 != nullptr && proc != nullptr)
        std::memcpy(dest16, &asProc(proc)->save, sizeof(SaveData));
}

// Replacing the record does not move the reader: a restored position takes effect when
// VwStreamSeek reads it.
VW_API void VwSetData(const void *src16, void *proc) {
    if (src16 != nullptr && proc != nullptr)
        std::memcpy(&asProc(proc)->save, src16, sizeof(SaveData));
}

} // extern "C"
