// Turning what each decoder produces into pixels that compare directly: PBM rasters for
// monochrome images, plane values for 4-plane images.
//
// A plane value is the 4-bit number whose bit k is the pixel's bit in plane k+1 of the file.
// The module delivers its complement as the pixel's nibble; gemtopnm prints a colour for it.
#ifndef GEMIMG_TESTS_PEER_PIXELS_H
#define GEMIMG_TESTS_PEER_PIXELS_H

#include "pnm.h"

#include <gemimg/testhost/decode.h>

#include <cstdint>
#include <span>
#include <vector>

namespace gemimg::peer {

// The module's monochrome rows as a PBM raster without padding: the module delivers a file bit
// 0 (white) as 1, while PBM writes white as 0, so every pixel bit is inverted.
std::vector<uint8_t> pbmRasterOf(const testhost::DecodedImage &decoded);

// The module's 4-bit rows as plane values, width values per row.
std::vector<uint8_t> planeValuesOf(const testhost::DecodedImage &decoded);

// gemtopnm's PPM output (maxval 3) as plane values, through gemtopnm's colour table. Throws
// std::runtime_error for a colour outside that table.
std::vector<uint8_t> planeValuesOfGemtopnm(const PnmImage &ppm);

// The colours the module's palette (as the host received it) gives plane values: 3 bytes each.
// The palette maps plane value v to its entry 15 - v.
std::vector<uint8_t> moduleColoursOf(std::span<const uint8_t> planeValues,
                                     const std::vector<testhost::PaletteColor> &palette);

} // namespace gemimg::peer

#endif
