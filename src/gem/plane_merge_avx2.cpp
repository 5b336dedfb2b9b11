// The plane merge 32 plane bytes at a time, for processors with AVX2. This file alone is
// compiled for them.
#include "gem/plane_merge_wide.h"
#include "gem/plane_merge_wide_steps.h"

namespace gemimg {
namespace {

// AVX2 shifts 16-bit lanes, which the masks make as good as byte shifts.
struct WideVectorOps {
    using Word = __m256i;
    template <int n> static Word right(Word v) { return _mm256_srli_epi16(v, n); }
    template <int n> static Word left(Word v) { return _mm256_slli_epi16(v, n); }
    static Word spread(uint8_t m) { return _mm256_set1_epi8(static_cast<char>(m)); }
    static Word andOf(Word x, Word y) { return _mm256_and_si256(x, y); }
    static Word xorOf(Word x, Word y) { return _mm256_xor_si256(x, y); }
};

} // namespace

uint32_t mergePlanesAvx2(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                         uint8_t *out) {
    return mergeWholeStretches<WideVectorOps>(planes, planeBytes, out);
}

uint32_t mergePlaneBytesAvx2(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                             uint8_t *out) {
    return mergeWholeByteStretches<WideVectorOps>(planes, planeBytes, out);
}

} // namespace gemimg
