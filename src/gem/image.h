// What a stream knows about its image once it is open, and the memory rows are decoded into.
#pragma once

#include <cstdint>

#include "gem/plane_merge.h"
#include "gemimg/filter.h"
#include "platform/memory.h"

namespace gemimg {

// The row buffer is at least this long, and longer when a row needs it.
inline constexpr uint32_t kMinimumRowCapacity = 8192;

struct GemImage {
    ImageHeader header;
    uint16_t headerWords;
    uint16_t patternLength;
    uint16_t modeWord;
    uint32_t rowBytes; // output bytes that complete a row (for planar images, a plane row)

    // One allocation holds the row buffer, after it the store for pattern runs and, for planar
    // images, the four plane rows a row is merged from.
    platform::Allocation rowAllocation;
    uint8_t *rowBuffer;
    uint32_t rowCapacity;
    uint8_t *pattern;
    uint8_t *planes[kPlanesPerRow];
    uint32_t planeCapacity;
    PlaneMerge planeMerge; // the best this processor offers, asked once the stream is open
};

} // namespace gemimg
