#include "gem/plane_merge.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gemimg {
namespace {

// The merge is a transposition of bits, done as three rounds of swaps between pairs of planes'
// bytes (a, b, c, d: planes 0 to 3): each round exchanges the bits under a mask of one byte with
// the bits beside them in the other. The rounds use only shifts, ands and xors, so the same
// steps work on any number of bytes at once, in a 64-bit word or in a vector register. Bits a
// shift moves into a neighbouring byte always fall outside the round's mask.
//   round 1 (1-bit groups): b, d hold pixels 0, 2, 4, 6 and a, c pixels 1, 3, 5, 7, two bits
//                           each (planes 1 and 0 in b and a, planes 3 and 2 in d and c);
//   round 2 (2-bit groups): d holds pixels 0 and 4, c pixels 1 and 5, b pixels 2 and 6, a
//                           pixels 3 and 7, as whole nibbles;
//   round 3 (nibbles):      d holds pixels 0, 1 (output byte 0), b pixels 2, 3 (byte 1),
//                           c pixels 4, 5 (byte 2) and a pixels 6, 7 (byte 3).
template <typename Ops, int shift>
void swapBits(typename Ops::Word &high, typename Ops::Word &low, uint8_t mask) {
    // Exchanges the bits of `high` under mask << shift with those of `low` under mask.
    const auto t = Ops::andOf(Ops::xorOf(Ops::template right<shift>(high), low), Ops::spread(mask));
    low = Ops::xorOf(low, t);
    high = Ops::xorOf(high, Ops::template left<shift>(t));
}

template <typename Ops>
void transpose(typename Ops::Word &a, typename Ops::Word &b, typename Ops::Word &c,
               typename Ops::Word &d) {
    swapBits<Ops, 1>(a, b, 0x55);
    swapBits<Ops, 1>(c, d, 0x55);
    swapBits<Ops, 2>(b, d, 0x33);
    swapBits<Ops, 2>(a, c, 0x33);
    swapBits<Ops, 4>(c, d, 0x0F);
    swapBits<Ops, 4>(a, b, 0x0F);
}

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
    transpose<WordOps>(words[0], words[1], words[2], words[3]);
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
    transpose<VectorOps>(a, b, c, d);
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

} // namespace

void mergePlanes(const uint8_t *const planes[kPlanesPerRow], uint32_t planeBytes, uint8_t *out,
                 uint32_t capacity) {
    const uint32_t wholeBytes = capacity / 4 < planeBytes ? capacity / 4 : planeBytes;
    uint32_t at = 0;
#if defined(__SSE2__)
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
