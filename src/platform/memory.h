// Memory for the filter's blocks and row buffer. Every allocation the filter makes goes through
// here, so that each platform can use the allocator its hosts expect.
#pragma once

#include <cstddef>

namespace gemimg::platform {

// What it takes to use and later release one allocation. On platforms whose allocator hands out
// handles, `handle` is what gets released and `data` the locked address; elsewhere they are equal.
struct Allocation {
    void *handle;
    void *data;
};

// A zero-filled block that stays at one address until released; `data` is null when memory is
// exhausted.
Allocation allocateBlock(std::size_t bytes);
void releaseBlock(Allocation block);

// A buffer whose contents start undefined, held (locked) from allocation to release; `data` is
// null when memory is exhausted.
Allocation allocateBuffer(std::size_t bytes);
void releaseBuffer(Allocation buffer);

} // namespace gemimg::platform
