// Windows global memory: blocks are fixed and zero-initialised, the row buffer is movable and
// stays locked while the stream holds it. Each allocation is locked right after it is made and
// unlocked just before it is freed.
#include "platform/memory.h"

#include <windows.h>

namespace gemimg::platform {
namespace {

Allocation allocateLocked(UINT flags, std::size_t bytes) {
    HGLOBAL handle = GlobalAlloc(flags, bytes);
    if (handle == nullptr) return {nullptr, nullptr};
    void *data = GlobalLock(handle);
    if (data == nullptr) {
        GlobalFree(handle);
        return {nullptr, nullptr};
    }
    return {handle, data};
}

void releaseLocked(Allocation allocation) {
    if (allocation.handle == nullptr) return;
    GlobalUnlock(static_cast<HGLOBAL>(allocation.handle));
    GlobalFree(static_cast<HGLOBAL>(allocation.handle));
}

} // namespace

Allocation allocateBlock(std::size_t bytes) {
    return allocateLocked(GMEM_FIXED | GMEM_ZEROINIT, bytes);
}

void releaseBlock(Allocation block) {
    releaseLocked(block);
}

Allocation allocateBuffer(std::size_t bytes) {
    return allocateLocked(GMEM_MOVEABLE, bytes);
}

void releaseBuffer(Allocation buffer) {
    releaseLocked(buffer);
}

} // namespace gemimg::platform
