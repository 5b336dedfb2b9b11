// The 32-byte widths of the plane merge, built on x86-64 systems where the compiler keeps
// 32-byte vectors on a stack aligned for them. Each lives in a file of its own, compiled for the
// processors that have what it uses; the stream calls one only where the processor says it has
// it (see plane_merge.cpp), so that the module still runs on every x86-64.
#pragma once

#include <cstdint>

#include "gem/plane_merge.h"

namespace gemimg {

// Each merges the whole 32-byte stretches of the plane rows' first `planeBytes` bytes into
// `out` and returns how many plane bytes it merged.

// Only for processors with AVX2.
uint32_t mergePlanesAvx2(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                         uint8_t *out);

// Only for processors with AVX2 and AVX-512 VL, whose three-input logic on the same 32-byte
// registers makes each exchange of bits two selections.
uint32_t mergePlanesAvx512Vl(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                             uint8_t *out);

// The same for eight plane rows merged into a byte per pixel (see plane_bytes.h): whole 32-byte
// stretches of the plane rows' first `planeBytes` bytes, 256 output bytes each.
uint32_t mergePlaneBytesAvx2(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                             uint8_t *out);
uint32_t mergePlaneBytesAvx512Vl(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                                 uint8_t *out);

} // namespace gemimg
