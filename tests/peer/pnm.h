// Reading and writing the netpbm image files the peer tests exchange: raw PBM (P4), PGM (P5) and
// PPM (P6).
#ifndef GEMIMG_TESTS_PEER_PNM_H
#define GEMIMG_TESTS_PEER_PNM_H

#include <cstdint>
#include <span>
#include <vector>

namespace gemimg::peer {

struct PnmImage {
    char kind = 0; // '4' PBM, '5' PGM, '6' PPM
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 1; // 1 for PBM
    // PBM: rows of ceil(width / 8) bytes, 1 = black, leftmost pixel in the top bit. PGM: one byte
    // per pixel. PPM: three bytes per pixel. Only maxvals up to 255 are read.
    std::vector<uint8_t> raster;
};

// Throws std::runtime_error for anything but a raw PBM, PGM or PPM with maxval up to 255.
PnmImage parsePnm(std::span<const uint8_t> bytes);

// A raw PBM of the given rows (ceil(width / 8) bytes each).
std::vector<uint8_t> pbmFile(uint32_t width, uint32_t height, std::span<const uint8_t> raster);

// Bytes per PBM row.
inline uint32_t pbmRowBytes(uint32_t width) {
    return (width + 7) / 8;
}

// The PBM raster with the padding bits after the last pixel of each row cleared, so that rasters
// compare by their pixels alone.
std::vector<uint8_t> withoutPadding(uint32_t width, std::span<const uint8_t> raster);

} // namespace gemimg::peer

#endif
