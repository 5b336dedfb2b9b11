// The module's platform allocator for the harness: the C library's, with every allocation and
// release recorded, allocations failing where the harness asks, and new buffers filled with a
// marker byte (their contents are undefined, and nothing may depend on them).
#include "allocations.h"
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace gemimg::platform {
namespace {

constexpr int kFreshBufferByte = 0xBE;

fuzz::Allocations &record() {
    return fuzz::allocations();
}

} // namespace

Allocation allocateBlock(std::size_t bytes) {
    if (record().nextFails()) return {nullptr, nullptr};
    void *data = std::calloc(1, bytes);
    if (data != nullptr) record().recordAllocation(data, bytes, fuzz::AllocationKind::Block);
    return {data, data};
}

void releaseBlock(Allocation block) {
    if (record().recordRelease(block.handle, fuzz::AllocationKind::Block)) std::free(block.handle);
}

Allocation allocateBuffer(std::size_t bytes) {
    if (record().nextFails()) return {nullptr, nullptr};
    void *data = std::malloc(bytes);
    if (data == nullptr) return {nullptr, nullptr};
    std::memset(data, kFreshBufferByte, bytes);
    record().recordAllocation(data, bytes, fuzz::AllocationKind::Buffer);
    return {data, data};
}

void releaseBuffer(Allocation buffer) {
    if (record().recordRelease(buffer.handle, fuzz::AllocationKind::Buffer))
        std::free(buffer.handle);
}

} // namespace gemimg::platform
