// A second decoder of GEM raster files for the harness, written for plainness rather than speed:
// one byte at a time, one pixel bit at a time, the whole file in memory. It makes the module's
// choices (a header longer than 9 words is skipped, bytes past the end read 0xFF, an item's bytes
// past the row end are dropped, a scan-line run counting 0 or 1 delivers its row once, 8-plane
// files drop every second finished row), so for any file it names the rows the module must
// deliver, and an optimised module path that strays shows. With every plane asked for, files of
// 2, 3 and 5 to 8 planes (header not 9 words) give a byte of every plane per pixel, and files of
// 15, 16, 24 and 32 planes red, green and blue from chunky pixels.
#ifndef GEMIMG_FUZZ_PLAIN_DECODER_H
#define GEMIMG_FUZZ_PLAIN_DECODER_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::fuzz {

struct PlainImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t rowBytes = 0;
    std::vector<std::vector<uint8_t>> rows; // height rows of rowBytes bytes
};

// The rows of the file, or nothing when they would take more than maxRowBytes bytes in all.
std::optional<PlainImage> plainDecode(std::span<const uint8_t> file, uint64_t maxRowBytes,
                                      bool everyPlane = false);

} // namespace gemimg::fuzz

#endif
