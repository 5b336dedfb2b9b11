// The steps of a 32-byte merge, shared by the files of the widths that use 32-byte registers.
// Only templates over each file's own Ops live here, so that every file's code is compiled for
// its own processors and no function of one is taken for another's.
#pragma once

#include <cstdint>

#include <immintrin.h>

#include "gem/plane_merge.h"
#include "gem/plane_merge_steps.h"

namespace gemimg {

// Merges 32 bytes of each plane (planes[p] + at) into `out`, 128 bytes.
template <typename Ops>
inline void mergeThirtyTwo(const uint8_t *const planes[kPlanesPerRow], uint32_t at, uint8_t *out) {
    auto load = [&](unsigned p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(planes[p] + at));
    };
    __m256i a = load(0), b = load(1), c = load(2), d = load(3);
    transposePlanes<Ops>(a, b, c, d);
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

template <typename Ops>
inline uint32_t mergeWholeStretches(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes,
                                    uint8_t *out) {
    // The plane pointers in a copy of its own, which the stores to `out` cannot change, so they
    // stay in registers.
    const uint8_t *const held[kPlanesPerRow] = {planes[0], planes[1], planes[2], planes[3]};
    uint32_t at = 0;
    for (; at + 32 <= planeBytes; at += 32)
        mergeThirtyTwo<Ops>(held, at, out + 4 * at);
    return at;
}

} // namespace gemimg
