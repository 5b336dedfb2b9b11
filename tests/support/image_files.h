// Reading back what the command wrote: PNG through libpng, and the netpbm formats.
#ifndef GEMIMG_TESTS_TOOL_IMAGE_FILES_H
#define GEMIMG_TESTS_TOOL_IMAGE_FILES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::tooltest {

using Colour = std::array<uint8_t, 3>;

struct ReadImage {
    std::string kind; // "png", "P4", "P5", "P6", "P7"
    uint32_t width = 0;
    uint32_t height = 0;
    // PNG: its colour type and bit depth as stored. PAM: its DEPTH, MAXVAL and TUPLTYPE.
    int pngColourType = -1;
    int pngBitDepth = 0;
    uint32_t depth = 0;
    uint32_t maxval = 0;
    std::string tupleType;
    // PNG palette images: the PLTE entries and each pixel's index.
    std::vector<Colour> palette;
    std::vector<uint8_t> indexes;
    // Every image: each pixel's colour (grey levels as r = g = b).
    std::vector<Colour> colours;
    // PNG grey-and-alpha and RGBA images (8 bits a sample): each pixel's alpha.
    std::vector<uint8_t> alpha;
    // PBM: the raster as stored, rows of ceil(width / 8) bytes, 1 = black.
    std::vector<uint8_t> pbmRaster;
    // PNG: the pHYs chunk, in pixels per metre, when there is one.
    std::optional<std::array<uint32_t, 2>> pixelsPerMetre;

    Colour at(uint32_t x, uint32_t y) const {
        return colours[static_cast<std::size_t>(y) * width + x];
    }
};

// Throws std::runtime_error for a file it cannot read.
ReadImage readPng(const std::string &path);
ReadImage readPnm(const std::string &path);
ReadImage readPnmBytes(const std::string &bytes);
// By the file's first bytes.
ReadImage readImage(const std::string &path);

} // namespace gemimg::tooltest

#endif
