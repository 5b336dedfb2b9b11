#include "gem/plane_bytes.h"

#include <cstring>

#if defined(GEMIMG_WIDE_MERGES)
#include "gem/plane_merge_wide.h"
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gemimg {
namespace {

// Plane bytes merged at a time where no 32-byte merge of eight planes serves (the processor has
// none, or the last bytes of a row): each group of four planes makes 4 bytes of two 4-bit pixels
// per plane byte in a stretch on the stack, and the two stretches are then woven into bytes.
constexpr uint32_t kStretch = 256;
constexpr uint32_t kHalfBytes = 4 * kStretch;

// Pixel 2i takes the high nibbles of low[i] (planes 1 to 4) and high[i] (planes 5 to 8), pixel
// 2i + 1 their low nibbles.
void weave(const uint8_t *low, const uint8_t *high, uint32_t count, uint8_t *out) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i highNibbles = _mm_set1_epi8(static_cast<char>(0xF0));
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high + i));
        const __m128i left = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(a, 4), lowNibbles),
                                          _mm_and_si128(b, highNibbles));
        const __m128i right = _mm_or_si128(_mm_and_si128(a, lowNibbles),
                                           _mm_and_si128(_mm_slli_epi16(b, 4), highNibbles));
        auto *to = reinterpret_cast<__m128i *>(out + 2 * i);
        _mm_storeu_si128(to, _mm_unpacklo_epi8(left, right));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(left, right));
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>((low[i] >> 4) | (high[i] & 0xF0));
        out[2 * i + 1] = static_cast<uint8_t>((low[i] & 0x0F) | (high[i] << 4));
    }
}

} // namespace

void mergePlaneBytes(const uint8_t *const planes[kMostPlaneRows], uint32_t planeBytes,
                     uint32_t planeRoom, uint8_t *out, uint32_t capacity, PlaneMerge merge) {
    uint32_t start = 0;
#if defined(GEMIMG_WIDE_MERGES)
    // With 32-byte registers the eight planes are merged whole, in stretches of 32 plane bytes,
    // the last one too where the plane rows and the output have room past the row.
    if (merge >= PlaneMerge::Avx2) {
        const uint32_t rounded = (planeBytes + 31) / 32 * 32;
        const uint32_t whole = rounded <= planeRoom && rounded <= capacity / 8
                                   ? rounded
                                   : (capacity / 8 < planeBytes ? capacity / 8 : planeBytes);
        start = merge == PlaneMerge::Avx512Vl ? mergePlaneBytesAvx512Vl(planes, whole, out)
                                              : mergePlaneBytesAvx2(planes, whole, out);
    }
#endif
    uint8_t low[kHalfBytes];
    uint8_t high[kHalfBytes];
    uint8_t woven[2 * kHalfBytes];
    for (uint32_t at = start; at < planeBytes && 8 * at < capacity; at += kStretch) {
        const uint32_t count = planeBytes - at < kStretch ? planeBytes - at : kStretch;
        const uint8_t *const lower[kPlanesPerRow] = {planes[0] + at, planes[1] + at, planes[2] + at,
                                                     planes[3] + at};
        const uint8_t *const upper[kPlanesPerRow] = {planes[4] + at, planes[5] + at, planes[6] + at,
                                                     planes[7] + at};
        mergePlanes(lower, count, planeRoom - at, low, kHalfBytes, merge);
        mergePlanes(upper, count, planeRoom - at, high, kHalfBytes, merge);
        const uint32_t bytes = 8 * count;
        const uint32_t room = capacity - 8 * at;
        if (bytes <= room) {
            weave(low, high, 4 * count, out + 8 * at);
        } else {
            // The end of the output cuts this stretch: woven aside, copied as far as it goes.
            weave(low, high, 4 * count, woven);
            std::memcpy(out + 8 * at, woven, room);
        }
    }
}

} // namespace gemimg
