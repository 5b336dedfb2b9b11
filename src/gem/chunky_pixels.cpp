/*
 * Maps a plane count to a pixel layout, gives that layout's stored size and unpacks its pixels
 * into three bytes each. Callers pick the layout with chunkyPixelFor() and pass it to the other
 * two functions.
 */
#include "gem/chunky_pixels.h"

namespace gemimg {
namespace {

// Expects at most 31: 31 gives 255, and 16 gives 128 + 4 = 132.
uint8_t widenFive(uint32_t value) {
    return static_cast<uint8_t>(value << 3 | value >> 2);
}

uint8_t widenSix(uint32_t value) {
    return static_cast<uint8_t>(value << 2 | value >> 4);
}

} // namespace

ChunkyPixel chunkyPixelFor(uint16_t planes) {
    switch (planes) {
    case 15:
        return ChunkyPixel::Rgb555;
    case 16:
        return ChunkyPixel::Rgb565;
    case 24:
        return ChunkyPixel::Rgb888;
    case 32:
        return ChunkyPixel::Xrgb8888;
    default:
        return ChunkyPixel::None;
    }
}

uint32_t chunkyPixelBytes(ChunkyPixel pixel) {
    switch (pixel) {
    case ChunkyPixel::Rgb555:
    case ChunkyPixel::Rgb565:
        return 2;
    case ChunkyPixel::Rgb888:
        return 3;
    case ChunkyPixel::Xrgb8888:
        return 4;
    case ChunkyPixel::None:
        break;
    }
    // None has no stored size, so callers must rule it out before dividing by the result.
    return 0;
}

// The 16-bit cases write three bytes for every two read, so `out` must not share the buffer of
// `chunky`: it would overwrite pixels still to be read.
void chunkyToRgb(ChunkyPixel pixel, const uint8_t *chunky, uint32_t pixels, uint8_t *out) {
    switch (pixel) {
    case ChunkyPixel::Rgb555:
        for (uint32_t x = 0; x < pixels; ++x, chunky += 2, out += 3) {
            const uint32_t word = uint32_t{chunky[0]} << 8 | chunky[1];
            // The mask drops the unused top bit, which complementing may have set.
            out[0] = widenFive(word >> 10 & 0x1F);
            out[1] = widenFive(word >> 5 & 0x1F);
            out[2] = widenFive(word & 0x1F);
        }
        break;
    case ChunkyPixel::Rgb565:
        for (uint32_t x = 0; x < pixels; ++x, chunky += 2, out += 3) {
            const uint32_t word = uint32_t{chunky[0]} << 8 | chunky[1];
            out[0] = widenFive(word >> 11);
            out[1] = widenSix(word >> 5 & 0x3F);
            out[2] = widenFive(word & 0x1F);
        }
        break;
    case ChunkyPixel::Xrgb8888:
        for (uint32_t x = 0; x < pixels; ++x, chunky += 4, out += 3) {
            out[0] = chunky[1];
            out[1] = chunky[2];
            out[2] = chunky[3];
        }
        break;
    case ChunkyPixel::Rgb888: // already red, green and blue
    case ChunkyPixel::None:
        break;
    }
}

} // namespace gemimg
