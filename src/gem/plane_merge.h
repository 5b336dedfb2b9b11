// Planar rows are decoded plane by plane, each plane row as bytes of eight pixels' bits (the
// leftmost pixel in the most significant bit), exactly as the byte path decodes a row. Merging
// then makes the row of 4-bit pixels: output byte 4i + j holds pixels 2j and 2j + 1 of plane
// byte i, the left pixel in the high nibble, and bit k of a pixel's nibble is its bit in plane k.
#pragma once

#include <cstdint>

namespace gemimg {

inline constexpr unsigned kPlanesPerRow = 4;
// The most plane rows one scan line is decoded into: every plane of an 8-plane file.
inline constexpr unsigned kMostPlaneRows = 8;

// How wide a stretch of plane bytes one step of the merge takes: eight in 64-bit words, on any
// processor; sixteen with SSE2, which every x86-64 has; thirty-two with AVX2, in fewer steps
// where AVX-512 VL's three-input logic is there too. Each gives the same bytes. A stream chooses
// once, when it opens, the best the processor offers.
enum class PlaneMerge : uint8_t { Words, Sse2, Avx2, Avx512Vl };

// The best merge this processor and this build can do.
PlaneMerge widestPlaneMerge();

// Whether `merge` can run here: it is built in, and the processor has what it needs.
bool canMergeWith(PlaneMerge merge);

// Merges `planeBytes` bytes of each of the four plane rows into 4 * planeBytes output bytes,
// in steps as wide as `merge` (one that can run here) and narrower ones for the rest. Each plane
// row holds `planeRoom` readable bytes, at least `planeBytes`; the output holds `capacity`: the
// merge may write up to it, past the 4 * planeBytes, and drops what would fall at or beyond it.
void mergePlanes(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                 uint32_t planeRoom, uint8_t *out, uint32_t capacity, PlaneMerge merge);

} // namespace gemimg
