#include "gem/plane_merge.h"

#include "gem/plane_merge_steps.h"

#include <cstring>

#if defined(GEMIMG_WIDE_MERGES)
#include "gem/plane_merge_wide.h"

#include <cpuid.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gemimg {
namespace {

// Eight plane bytes at a time in 64-bit words: portable, for any target.
struct WordOps {
    using Word = uint64_t;
    template <int n> static Word right(Word w) { return w >> n; }
    template <int n> static Word left(Word w) { return w << n; }
    static Word spread(uint8_t m) { return Word{m} * 0x0101010101010101; }
    static Word andOf(Word x, Word y) { return x & y; }
    static Word xorOf(Word x, Word y) { return x ^ y; }
};

// Merges eight bytes of each plane (planes[p] + at) into `out`, 32 bytes.
void mergeEight(const uint8_t *const planes[kPlanesPerRow], uint32_t at, uint8_t *out) {
    uint64_t words[kPlanesPerRow];
    for (unsigned p = 0; p < kPlanesPerRow; ++p)
        std::memcpy(&words[p], planes[p] + at, 8);
    transposePlanes<WordOps>(words[0], words[1], words[2], words[3]);
    uint8_t bytes[kPlanesPerRow][8];
    std::memcpy(bytes, words, sizeof bytes);
    for (unsigned i = 0; i < 8; ++i) {
        out[4 * i] = bytes[3][i];
        out[4 * i + 1] = bytes[1][i];
        out[4 * i + 2] = bytes[2][i];
        out[4 * i + 3] = bytes[0][i];
    }
}

#if defined(__SSE2__)
// Sixteen plane bytes at a time. SSE2 shifts 16-bit lanes, which the masks make as good as
// byte shifts.
struct VectorOps {
    using Word = __m128i;
    template <int n> static Word right(Word v) { return _mm_srli_epi16(v, n); }
    template <int n> static Word left(Word v) { return _mm_slli_epi16(v, n); }
    static Word spread(uint8_t m) { return _mm_set1_epi8(static_cast<char>(m)); }
    static Word andOf(Word x, Word y) { return _mm_and_si128(x, y); }
    static Word xorOf(Word x, Word y) { return _mm_xor_si128(x, y); }
};

void mergeSixteen(const uint8_t *const planes[kPlanesPerRow], uint32_t at, uint8_t *out) {
    auto load = [&](unsigned p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[p] + at));
    };
    __m128i a = load(0), b = load(1), c = load(2), d = load(3);
    transposePlanes<VectorOps>(a, b, c, d);
    // Output bytes in the order d, b, c, a for each plane byte.
    const __m128i dbLow = _mm_unpacklo_epi8(d, b), dbHigh = _mm_unpackhi_epi8(d, b);
    const __m128i caLow = _mm_unpacklo_epi8(c, a), caHigh = _mm_unpackhi_epi8(c, a);
    auto *to = reinterpret_cast<__m128i *>(out);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(dbLow, caLow));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(dbLow, caLow));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(dbHigh, caHigh));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(dbHigh, caHigh));
}
#endif

#if defined(GEMIMG_WIDE_MERGES)
// The 32-byte merges need the processor's word for their instructions and the system's for
// saving the registers they use (AVX-512's instructions fault where the system does not save
// its mask and 64-byte registers, even on 32-byte ones). Both are asked of the processor itself,
// each time a stream opens, so that nothing is kept between streams.
bool processorHas(PlaneMerge merge) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    uint32_t savedLow = 0, savedHigh = 0;
    __asm__("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
    constexpr uint32_t kVectorStates = 0x6;  // the 16- and 32-byte register halves
    constexpr uint32_t kAvx512States = 0xE0; // the mask registers and the 64-byte halves
    if ((savedLow & kVectorStates) != kVectorStates) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    if ((b & bit_AVX2) == 0) return false;
    if (merge == PlaneMerge::Avx2) return true;
    return (savedLow & kAvx512States) == kAvx512States && (b & bit_AVX512F) != 0 &&
           (b & bit_AVX512VL) != 0;
}
#endif

} // namespace

bool canMergeWith(PlaneMerge merge) {
    switch (merge) {
    case PlaneMerge::Words:
        return true;
    case PlaneMerge::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case PlaneMerge::Avx2:
    case PlaneMerge::Avx512Vl:
#if defined(GEMIMG_WIDE_MERGES)
        return processorHas(merge);
#else
        return false;
#endif
    }
    return false;
}

PlaneMerge widestPlaneMerge() {
    if (canMergeWith(PlaneMerge::Avx512Vl)) return PlaneMerge::Avx512Vl;
    if (canMergeWith(PlaneMerge::Avx2)) return PlaneMerge::Avx2;
    if (canMergeWith(PlaneMerge::Sse2)) return PlaneMerge::Sse2;
    return PlaneMerge::Words;
}

void mergePlanes(const uint8_t *const rowPlanes[kPlanesPerRow], uint32_t planeBytes,
                 uint32_t planeRoom, uint8_t *out, uint32_t capacity, PlaneMerge merge) {
    // The plane pointers in a copy of its own, which the stores to `out` cannot change, so they
    // stay in registers.
    const uint8_t *const planes[kPlanesPerRow] = {rowPlanes[0], rowPlanes[1], rowPlanes[2],
                                                  rowPlanes[3]};
    // Where the plane rows and the output have room for it, the last stretch is merged as whole
    // as the others: the plane bytes read past the row are the plane rows' own, and the output
    // they make lies past the row's end, inside the buffer.
    const uint32_t step = merge >= PlaneMerge::Avx2 ? 32 : merge == PlaneMerge::Sse2 ? 16 : 8;
    const uint32_t rounded = (planeBytes + step - 1) / step * step;
    const uint32_t cut = capacity / 4 < planeBytes ? capacity / 4 : planeBytes;
    const uint32_t wholeBytes = rounded <= planeRoom && rounded <= capacity / 4 ? rounded : cut;
    uint32_t at = 0;
#if defined(GEMIMG_WIDE_MERGES)
    if (merge == PlaneMerge::Avx512Vl) at = mergePlanesAvx512Vl(planes, wholeBytes, out);
    if (merge == PlaneMerge::Avx2) at = mergePlanesAvx2(planes, wholeBytes, out);
#endif
#if defined(__SSE2__)
    if (merge != PlaneMerge::Words)
        for (; at + 16 <= wholeBytes; at += 16)
            mergeSixteen(planes, at, out + 4 * at);
#endif
    for (; at + 8 <= wholeBytes; at += 8)
        mergeEight(planes, at, out + 4 * at);
    // The last few bytes, and those whose output the buffer's end cuts, through a copy padded
    // to eight bytes.
    while (at < planeBytes && 4 * at < capacity) {
        const uint32_t count = planeBytes - at < 8 ? planeBytes - at : 8;
        uint8_t padded[kPlanesPerRow][8] = {};
        for (unsigned p = 0; p < kPlanesPerRow; ++p)
            std::memcpy(padded[p], planes[p] + at, count);
        const uint8_t *const rows[kPlanesPerRow] = {padded[0], padded[1], padded[2], padded[3]};
        uint8_t merged[32];
        mergeEight(rows, 0, merged);
        const uint32_t room = capacity - 4 * at;
        std::memcpy(out + 4 * at, merged, 4 * count < room ? 4 * count : room);
        at += count;
    }
}

} // namespace gemimg
