// The plane merge 32 plane bytes at a time in AVX2's registers, with AVX-512 VL's three-input
// logic, for processors that have both. This file alone is compiled for them.
#include "gem/plane_merge_wide.h"
#include "gem/plane_merge_wide_steps.h"

namespace gemimg {
namespace {

// The same shifts as the AVX2 file's, written again here: each file's Ops are its own, so that
// none of this file's code, compiled for AVX-512, can stand in for the other's.
struct TernaryVectorOps {
    using Word = __m256i;
    template <int n> static Word right(Word v) { return _mm256_srli_epi16(v, n); }
    template <int n> static Word left(Word v) { return _mm256_slli_epi16(v, n); }
    static Word spread(uint8_t m) { return _mm256_set1_epi8(static_cast<char>(m)); }
    // The bits of `x` where `mask` has them set, the bits of `y` elsewhere: one instruction,
    // whose table 0xE4 is "mask ? x : y".
    static Word select(Word mask, Word x, Word y) {
        return _mm256_ternarylogic_epi64(x, y, mask, 0xE4);
    }
};

} // namespace

uint32_t mergePlanesAvx512Vl(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                             uint8_t *out) {
    return mergeWholeStretches<TernaryVectorOps>(planes, planeBytes, out);
}

uint32_t mergePlaneBytesAvx512Vl(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                                 uint8_t *out) {
    return mergeWholeByteStretches<TernaryVectorOps>(planes, planeBytes, out);
}

} // namespace gemimg
