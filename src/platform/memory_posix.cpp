// The C library allocator: blocks from calloc, the row buffer from malloc.
#include "platform/memory.h"

#include <cstdlib>

namespace gemimg::platform {

Allocation allocateBlock(std::size_t bytes) {
    void *data = std::calloc(1, bytes);
    return {data, data};
}

void releaseBlock(Allocation block) {
    std::free(block.handle);
}

Allocation allocateBuffer(std::size_t bytes) {
    void *data = std::malloc(bytes);
    return {data, data};
}

void releaseBuffer(Allocation buffer) {
    std::free(buffer.handle);
}

} // namespace gemimg::platform
