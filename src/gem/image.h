// What a stream knows about its image once it is open, and the memory rows are decoded into.
#pragma once

#include <cstdint>

#include "gem/chunky_pixels.h"
#include "gem/plane_merge.h"
#include "gemimg/filter.h"
#include "platform/memory.h"

namespace gemimg {

// The row buffer is at least this long, and longer when a row needs it.
inline constexpr uint32_t kMinimumRowCapacity = 8192;

// How the coded parts of a scan line become the row the host receives.
enum class RowKind : uint8_t {
    Bytes,      // one part whose bytes are the row (monochrome, and 9-word headers' 8 and 24 bits)
    Planar16,   // four plane rows merged into 4-bit pixels, two to a byte
    EveryPlane, // every plane row of the scan line merged into one byte per pixel
    Chunky,     // one part of chunky pixels turned into red, green and blue bytes
};

struct GemImage {
    ImageHeader header;
    uint16_t headerWords;
    uint16_t patternLength;
    uint16_t modeWord;
    uint32_t rowBytes; // output bytes of a delivered row

    RowKind rowKind;
    ChunkyPixel chunkyPixel; // Chunky rows: how the file stores a pixel
    uint16_t partsPerRow;    // coded parts of one scan line: plane rows, or the whole row
    uint32_t partBytes;      // bytes that finish one coded part
    // Whether the 8-plane alternation (SaveData's skipAlternate) applies. Rows of every plane
    // are all delivered, whatever the saved record says.
    bool alternates;

    // One allocation holds the row buffer, after it the store for pattern runs and, for planar
    // images, the plane rows a row is merged from (for every plane, one more that stays zero
    // and stands for the planes a file does not have) or the part chunky pixels are decoded
    // into when they are not the row's own bytes.
    platform::Allocation rowAllocation;
    uint8_t *rowBuffer;
    uint32_t rowCapacity;
    uint8_t *pattern;
    uint8_t *planes[kMostPlaneRows];
    uint32_t planeCapacity;
    uint8_t *chunky;
    uint32_t chunkyCapacity;
    PlaneMerge planeMerge; // the best this processor offers, asked once the stream is open
};

} // namespace gemimg
