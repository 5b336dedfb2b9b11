#include "pixels.h"

#include <array>
#include <stdexcept>
#include <string>

namespace gemimg::peer {
namespace {

// gemtopnm's colours (maxval 3) by plane value: 0 white, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 light grey, 8 dark grey, 9 to 14 the dark forms of 1 to 6, 15 black.
// The module's palette gives plane value v the entry 15 - v, which agrees on 0 to 6 and 15 in
// hue but not on 7 to 14 (its entry 7 is black, entry 8 light grey), so the pixels are compared
// as plane values, not as colours.
constexpr std::array<std::array<uint8_t, 3>, 16> kGemtopnmColours{{
    {3, 3, 3},
    {3, 0, 0},
    {0, 3, 0},
    {3, 3, 0},
    {0, 0, 3},
    {3, 0, 3},
    {0, 3, 3},
    {2, 2, 2},
    {1, 1, 1},
    {2, 0, 0},
    {0, 2, 0},
    {2, 2, 0},
    {0, 0, 2},
    {2, 0, 2},
    {0, 2, 2},
    {0, 0, 0},
}};

} // namespace

std::vector<uint8_t> pbmRasterOf(const testhost::DecodedImage &decoded) {
    const uint32_t rowBytes = pbmRowBytes(decoded.header.width);
    std::vector<uint8_t> raster;
    raster.reserve(std::size_t{rowBytes} * decoded.rows.size());
    for (const std::vector<uint8_t> &row : decoded.rows)
        for (uint32_t i = 0; i < rowBytes; ++i)
            raster.push_back(static_cast<uint8_t>(~row.at(i)));
    return withoutPadding(decoded.header.width, raster);
}

std::vector<uint8_t> planeValuesOf(const testhost::DecodedImage &decoded) {
    std::vector<uint8_t> values;
    values.reserve(std::size_t{decoded.header.width} * decoded.rows.size());
    for (const std::vector<uint8_t> &row : decoded.rows) {
        for (uint32_t column = 0; column < decoded.header.width; ++column) {
            const uint8_t pair = row.at(column / 2);
            const uint8_t nibble = column % 2 == 0 ? pair >> 4 : pair & 0x0F;
            values.push_back(static_cast<uint8_t>(~nibble & 0x0F));
        }
    }
    return values;
}

std::vector<uint8_t> planeValuesOfGemtopnm(const PnmImage &ppm) {
    if (ppm.kind != '6' || ppm.maxval != 3)
        throw std::runtime_error("gemtopnm gave no PPM of maxval 3 for a 4-plane file");
    std::vector<uint8_t> values;
    values.reserve(ppm.raster.size() / 3);
    for (std::size_t at = 0; at + 2 < ppm.raster.size(); at += 3) {
        const std::array<uint8_t, 3> colour{ppm.raster[at], ppm.raster[at + 1], ppm.raster[at + 2]};
        std::size_t value = 0;
        while (value < kGemtopnmColours.size() && kGemtopnmColours[value] != colour)
            ++value;
        if (value == kGemtopnmColours.size())
            throw std::runtime_error("gemtopnm colour " + std::to_string(colour[0]) + " " +
                                     std::to_string(colour[1]) + " " + std::to_string(colour[2]) +
                                     " is not in its table");
        values.push_back(static_cast<uint8_t>(value));
    }
    return values;
}

std::vector<uint8_t> moduleColoursOf(std::span<const uint8_t> planeValues,
                                     const std::vector<testhost::PaletteColor> &palette) {
    if (palette.size() != 16) throw std::runtime_error("the module sent no 16-colour palette");
    std::vector<uint8_t> rgb;
    rgb.reserve(planeValues.size() * 3);
    for (const uint8_t value : planeValues) {
        const testhost::PaletteColor &colour = palette.at(15 - (value & 0x0F));
        for (const uint32_t channel : {colour.red, colour.green, colour.blue})
            rgb.push_back(static_cast<uint8_t>(channel));
    }
    return rgb;
}

} // namespace gemimg::peer
