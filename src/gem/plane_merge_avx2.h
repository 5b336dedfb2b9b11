// The AVX2 width of the plane merge, built on x86-64 systems where the compiler keeps 32-byte
// vectors on a stack aligned for them.
#pragma once

#include <cstdint>

#include "gem/plane_merge.h"

namespace gemimg {

// Merges the whole 32-byte stretches of the plane rows' first `planeBytes` bytes into `out`;
// returns how many plane bytes it merged. Only for processors with AVX2.
uint32_t mergePlanesAvx2(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                         uint8_t *out);

} // namespace gemimg
