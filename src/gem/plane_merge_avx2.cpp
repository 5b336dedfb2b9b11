// The plane merge 32 plane bytes at a time, for processors with AVX2. This file alone is
// compiled for them; the stream calls it only where the processor says it has AVX2 (see
// plane_merge.cpp), so that the module still runs on every x86-64.
#include "gem/plane_merge_avx2.h"

#include "gem/plane_merge_steps.h"

#include <immintrin.h>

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

void mergeThirtyTwo(const uint8_t *const planes[kPlanesPerRow], uint32_t at, uint8_t *out) {
    auto load = [&](unsigned p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(planes[p] + at));
    };
    __m256i a = load(0), b = load(1), c = load(2), d = load(3);
    transposePlanes<WideVectorOps>(a, b, c, d);
    // Output bytes in the order d, b, c, a for each plane byte. The unpacks work within each
    // 16-byte half, so the halves of their results are put in order at the end.
    const __m256i dbLow = _mm256_unpacklo_epi8(d, b), dbHigh = _mm256_unpackhi_epi8(d, b);
    const __m256i caLow = _mm256_unpacklo_epi8(c, a), caHigh = _mm256_unpackhi_epi8(c, a);
    const __m256i bytes0to3 = _mm256_unpacklo_epi16(dbLow, caLow);     // and 16 to 19
    const __m256i bytes4to7 = _mm256_unpackhi_epi16(dbLow, caLow);     // and 20 to 23
    const __m256i bytes8to11 = _mm256_unpacklo_epi16(dbHigh, caHigh);  // and 24 to 27
    const __m256i bytes12to15 = _mm256_unpackhi_epi16(dbHigh, caHigh); // and 28 to 31
    auto *to = reinterpret_cast<__m256i *>(out);
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(bytes0to3, bytes4to7, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(bytes8to11, bytes12to15, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(bytes0to3, bytes4to7, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(bytes8to11, bytes12to15, 0x31));
}

} // namespace

uint32_t mergePlanesAvx2(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                         uint8_t *out) {
    // The plane pointers in a copy of its own, which the stores to `out` cannot change, so they
    // stay in registers.
    const uint8_t *const held[kPlanesPerRow] = {planes[0], planes[1], planes[2], planes[3]};
    uint32_t at = 0;
    for (; at + 32 <= planeBytes; at += 32)
        mergeThirtyTwo(held, at, out + 4 * at);
    return at;
}

} // namespace gemimg
