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

// Merges 32 bytes of each of eight planes (planes[p] + at) into `out`, 256 bytes of a pixel each.
// The planes 1 to 4 and 5 to 8 are each merged as above into bytes of two 4-bit pixels, which
// one more exchange of nibbles makes into whole pixels: after it, for each plane byte, h d f b g
// c e a hold pixels 0 to 7.
template <typename Ops>
inline void mergeEightPlanesThirtyTwo(const uint8_t *const planes[kMostPlaneRows], uint32_t at,
                                      uint8_t *out) {
    auto load = [&](unsigned p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(planes[p] + at));
    };
    __m256i a = load(0), b = load(1), c = load(2), d = load(3);
    __m256i e = load(4), f = load(5), g = load(6), h = load(7);
    transposePlanes<Ops>(a, b, c, d);
    transposePlanes<Ops>(e, f, g, h);
    // The left pixel's nibble of planes 1 to 4 for the right pixel's of planes 5 to 8.
    swapBits<Ops, 4>(d, h, 0x0F);
    swapBits<Ops, 4>(b, f, 0x0F);
    swapBits<Ops, 4>(c, g, 0x0F);
    swapBits<Ops, 4>(a, e, 0x0F);
    // Eight bytes for each plane byte, in pixel order; the unpacks work within each 16-byte
    // half, so each result holds output bytes 16m to 16m + 15 in its low half and 128 + 16m to
    // 128 + 16m + 15 in its high half, put in order at the end.
    const __m256i hd0 = _mm256_unpacklo_epi8(h, d), hd1 = _mm256_unpackhi_epi8(h, d);
    const __m256i fb0 = _mm256_unpacklo_epi8(f, b), fb1 = _mm256_unpackhi_epi8(f, b);
    const __m256i gc0 = _mm256_unpacklo_epi8(g, c), gc1 = _mm256_unpackhi_epi8(g, c);
    const __m256i ea0 = _mm256_unpacklo_epi8(e, a), ea1 = _mm256_unpackhi_epi8(e, a);
    const __m256i left0 = _mm256_unpacklo_epi16(hd0, fb0), left1 = _mm256_unpackhi_epi16(hd0, fb0);
    const __m256i left2 = _mm256_unpacklo_epi16(hd1, fb1), left3 = _mm256_unpackhi_epi16(hd1, fb1);
    const __m256i right0 = _mm256_unpacklo_epi16(gc0, ea0),
                  right1 = _mm256_unpackhi_epi16(gc0, ea0);
    const __m256i right2 = _mm256_unpacklo_epi16(gc1, ea1),
                  right3 = _mm256_unpackhi_epi16(gc1, ea1);
    const __m256i pixels[8] = {
        _mm256_unpacklo_epi32(left0, right0), _mm256_unpackhi_epi32(left0, right0),
        _mm256_unpacklo_epi32(left1, right1), _mm256_unpackhi_epi32(left1, right1),
        _mm256_unpacklo_epi32(left2, right2), _mm256_unpackhi_epi32(left2, right2),
        _mm256_unpacklo_epi32(left3, right3), _mm256_unpackhi_epi32(left3, right3),
    };
    auto *to = reinterpret_cast<__m256i *>(out);
    for (unsigned k = 0; k < 4; ++k) {
        _mm256_storeu_si256(to + k,
                            _mm256_permute2x128_si256(pixels[2 * k], pixels[2 * k + 1], 0x20));
        _mm256_storeu_si256(to + 4 + k,
                            _mm256_permute2x128_si256(pixels[2 * k], pixels[2 * k + 1], 0x31));
    }
}

template <typename Ops>
inline uint32_t mergeWholeByteStretches(const uint8_t *const planes[kMostPlaneRows],
                                        uint32_t planeBytes, uint8_t *out) {
    const uint8_t *const held[kMostPlaneRows] = {planes[0], planes[1], planes[2], planes[3],
                                                 planes[4], planes[5], planes[6], planes[7]};
    uint32_t at = 0;
    for (; at + 32 <= planeBytes; at += 32)
        mergeEightPlanesThirtyTwo<Ops>(held, at, out + 8 * at);
    return at;
}

} // namespace gemimg
