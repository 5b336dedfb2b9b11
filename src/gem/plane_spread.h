// How one plane's data byte lands in a planar row: its eight bits, one per pixel, spread over
// the four output bytes that hold those pixels two to a byte.
#pragma once

#include <bit>
#include <cstdint>

namespace gemimg {

// Plane 0's bits of the four output bytes: bit 4 (left pixel) and bit 0 (right pixel) of each.
// Plane p's are these shifted left by p.
inline constexpr uint32_t kPlaneZeroBits = 0x11111111;

// For each byte value, plane 0's bits of the four output bytes it spreads to, as a 32-bit word
// laid out as those bytes lie in memory: the first output byte takes bits 7 and 6, the last
// bits 1 and 0. A word is stored whole, so four bytes cost one read and one write.
struct SpreadTable {
    uint32_t words[256];
};

constexpr SpreadTable makeSpreadTable() {
    SpreadTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        uint32_t word = 0;
        for (unsigned pair = 0; pair < 4; ++pair) {
            const unsigned bits = value >> (6 - 2 * pair) & 3; // left pixel in bit 1
            const unsigned outputByte = (bits & 2) << 3 | (bits & 1);
            const unsigned place = std::endian::native == std::endian::little ? pair : 3 - pair;
            word |= outputByte << (8 * place);
        }
        table.words[value] = word;
    }
    return table;
}

inline constexpr SpreadTable kSpread = makeSpreadTable();

} // namespace gemimg
