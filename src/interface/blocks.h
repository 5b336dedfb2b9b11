// The two blocks a host holds for each stream. The per-stream block composes the records the
// parts below work on; only its SaveData is ever copied in or out by the host.
#pragma once

#include "gem/image.h"
#include "gem/stream.h"
#include "gemimg/filter.h"
#include "input/block_reader.h"
#include "interface/host_routines.h"
#include "platform/memory.h"

namespace gemimg {

struct ProcBlock {
    SaveData save; // first, and exactly the 16 bytes a host copies
    GemImage image;
    BlockReader reader;
    HeldRow held;
    HostRoutines host;
    platform::Allocation self;
};

struct LocalBlock {
    HostFile *file;
    platform::Allocation self;
};

static_assert(sizeof(SaveData) == 16);
static_assert(sizeof(ImageHeader) == 52);

inline ProcBlock *asProc(void *proc) {
    return static_cast<ProcBlock *>(proc);
}
inline LocalBlock *asLocal(void *local) {
    return static_cast<LocalBlock *>(local);
}
inline HostFile *fileOf(void *local) {
    return local ? asLocal(local)->file : nullptr;
}

} // namespace gemimg
