// Planar rows are decoded plane by plane, each plane row as bytes of eight pixels' bits (the
// leftmost pixel in the most significant bit), exactly as the byte path decodes a row. Merging
// then makes the row of 4-bit pixels: output byte 4i + j holds pixels 2j and 2j + 1 of plane
// byte i, the left pixel in the high nibble, and bit k of a pixel's nibble is its bit in plane k.
#pragma once

#include <cstdint>

namespace gemimg {

inline constexpr unsigned kPlanesPerRow = 4;

// Merges `planeBytes` bytes of each of the four plane rows into 4 * planeBytes output bytes,
// of which those at `capacity` and beyond are dropped.
void mergePlanes(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes, uint8_t *out,
                 uint32_t capacity);

} // namespace gemimg
