// Rows of every plane: a scan line of 2, 3 or 5 to 8 planes merged into one byte per pixel.
// Byte x holds pixel x, bit k its bit in plane k + 1. The plane rows hold complemented file
// bytes, as every decoded part does, so the byte is the complement of the pixel's value within
// its planes: value v of n planes arrives as 2^n - 1 - v, the rows of the planes a file does not
// have standing at zero.
#pragma once

#include <cstdint>

#include "gem/image.h"
#include "gem/plane_merge.h"

namespace gemimg {

// Merges `planeBytes` bytes of each of the eight plane rows into 8 * planeBytes bytes at `out`,
// with `merge` (one that can run here): with 32-byte registers all eight planes at once, else
// four planes at a time and the two halves woven together. Each plane row
// holds `planeRoom` readable bytes, at least `planeBytes`; nothing is written at or past
// `capacity` bytes of the output.
void mergePlaneBytes(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                     uint32_t planeRoom, uint8_t *out, uint32_t capacity, PlaneMerge merge);

} // namespace gemimg
