// The steps of merging plane bytes, shared by every width the merge is done in: templates over
// an Ops type that says how a word of bytes is shifted, masked and combined.
//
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
//
// Only templates live here: the vector widths are compiled for processors that not every
// machine has, and each is instantiated only in its own file with Ops of its own. Ops that can
// select bits by a mask in one step (Ops::select) exchange them by two selections instead.
#pragma once

#include <cstdint>

namespace gemimg {

template <typename Ops, int shift>
inline void swapBits(typename Ops::Word &high, typename Ops::Word &low, uint8_t mask) {
    // Exchanges the bits of `high` under mask << shift with those of `low` under mask.
    if constexpr (requires(typename Ops::Word w) { Ops::select(w, w, w); }) {
        // Where Ops can select bits by a mask in one step: each side takes the other's bits,
        // shifted into place, under its mask.
        const auto newLow = Ops::select(Ops::spread(mask), Ops::template right<shift>(high), low);
        high = Ops::select(Ops::spread(static_cast<uint8_t>(mask << shift)),
                           Ops::template left<shift>(low), high);
        low = newLow;
    } else {
        const auto t =
            Ops::andOf(Ops::xorOf(Ops::template right<shift>(high), low), Ops::spread(mask));
        low = Ops::xorOf(low, t);
        high = Ops::xorOf(high, Ops::template left<shift>(t));
    }
}

template <typename Ops>
inline void transposePlanes(typename Ops::Word &a, typename Ops::Word &b, typename Ops::Word &c,
                            typename Ops::Word &d) {
    swapBits<Ops, 1>(a, b, 0x55);
    swapBits<Ops, 1>(c, d, 0x55);
    swapBits<Ops, 2>(b, d, 0x33);
    swapBits<Ops, 2>(a, c, 0x33);
    swapBits<Ops, 4>(c, d, 0x0F);
    swapBits<Ops, 4>(a, b, 0x0F);
}

} // namespace gemimg
