// The leading bytes of a delivered row that hold the pixels inside the width, for formats that
// pack pixels the way the module delivers them (leftmost pixel in the most significant bits).
#ifndef GEMIMG_TOOLS_PACKED_ROW_H
#define GEMIMG_TOOLS_PACKED_ROW_H

#include <cstdint>
#include <cstring>
#include <span>

namespace gemimg::tool {

// Bytes of a row of `width` pixels at `bits` bits per pixel.
inline std::size_t packedBytes(uint32_t width, uint32_t bits) {
    return (static_cast<std::size_t>(width) * bits + 7) / 8;
}

// Writes the pixels of row to `to` (packedBytes of them), with the bits after the last pixel
// cleared, so that nothing past the width reaches the file.
inline void packRow(std::span<const uint8_t> row, uint32_t width, uint32_t bits, uint8_t *to) {
    const std::size_t bytes = packedBytes(width, bits);
    std::memcpy(to, row.data(), bytes);
    const uint32_t usedBits = static_cast<uint32_t>((static_cast<uint64_t>(width) * bits) % 8);
    if (bytes > 0 && usedBits != 0) to[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> usedBits);
}

} // namespace gemimg::tool

#endif
