// Rows of chunky pixels: files of 15, 16, 24 and 32 planes store each pixel's colour whole, one
// pixel after another, instead of one plane row after another. The row is decoded item by item
// as any byte-path row, its bytes complemented, and then turned into red, green and blue bytes,
// which stay complemented, as every byte the host receives is.
//
// A coded row holds the pixels of the width rounded up to a multiple of 8, as many bytes as the
// plane rows of the same number of planes would fill (a 16-bit row is 16 plane rows of
// (width + 7) / 8 bytes). A real 24-bit file reads so (60 pixels in rows of 192 bytes, the last
// row ending exactly at the end of the file), and the desktop it was made for reads its 24-bit
// images so. FFmpeg pads 16-bit rows so too, but 24-bit ones to 16 pixels and 32-bit
// ones and those without the XIMG marker not at all, which for other widths would read such
// files out of step; one rule for every layout is taken instead. FFmpeg reads 15 planes
// (marked TIMG) as bit planes, its pixel words built differently on big- and little-endian
// machines; here they are chunky 16-bit words like those of 16 planes. Pixels are big-endian:
//   Rgb555    16-bit words, 0rrrrrgg gggbbbbb (15 planes; the top bit is unused)
//   Rgb565    16-bit words, rrrrrggg gggbbbbb (16 planes)
//   Rgb888    red, green, blue bytes (24 planes)
//   Xrgb8888  an unused byte, then red, green, blue (32 planes)
// 5- and 6-bit channels are widened to 8 bits by repeating their top bits below them, so that
// the darkest and lightest values stay 0x00 and 0xFF; widening commutes with complementing, so
// a complemented channel widens into the complement of the widened one.
#pragma once

#include <cstdint>

namespace gemimg {

enum class ChunkyPixel : uint8_t { None, Rgb555, Rgb565, Rgb888, Xrgb8888 };

// The chunky layout a plane count stores, or None.
ChunkyPixel chunkyPixelFor(uint16_t planes);

// Bytes of one stored pixel.
uint32_t chunkyPixelBytes(ChunkyPixel pixel);

// Turns `pixels` stored pixels (complemented) into three bytes each at `out`. 24-bit pixels are
// red, green and blue already: their rows are decoded straight into the row buffer, and this
// leaves them alone.
void chunkyToRgb(ChunkyPixel pixel, const uint8_t *chunky, uint32_t pixels, uint8_t *out);

} // namespace gemimg
