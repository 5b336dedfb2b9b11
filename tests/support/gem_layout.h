// What a GEM raster header implies for the decoded image: type, bits per pixel and row lengths.
// Written from the file format's rules alone, independently of the module.
#ifndef GEMIMG_TESTS_SUPPORT_GEM_LAYOUT_H
#define GEMIMG_TESTS_SUPPORT_GEM_LAYOUT_H

#include <cstdint>
#include <vector>

namespace gemimg::testsupport {

struct GemHeader {
    uint16_t version = 1;
    uint16_t headerWords = 8;
    uint16_t planes = 1;
    uint16_t patternLength = 2;
    uint16_t pixelWidthMicrons = 85;
    uint16_t pixelHeightMicrons = 85;
    uint16_t width = 0;
    uint16_t height = 0;
    // Word 8, written only when headerWords is 9: odd selects 8-bit indexed, even 24-bit RGB.
    uint16_t modeWord = 1;
    // Written verbatim after the words above: the further words of a header longer than 9 words,
    // which the decoder skips. headerWords must count them.
    std::vector<uint16_t> fillerWords;
};

enum class Layout {
    Mono,     // planes == 1: 1 bit per pixel, byte path
    Planar16, // planes != 1, headerWords != 9: 4 bits per pixel, four plane rows per row
    Indexed8, // planes != 1, headerWords == 9, odd modeWord: 8 bits per pixel, byte path
    Rgb24,    // planes != 1, headerWords == 9, even modeWord: 24 bits per pixel, byte path
};

Layout layoutOf(const GemHeader &header);
uint32_t bitsPerPixelOf(Layout layout);
// The ImageHeader image type code of the layout (TypeMono, ...).
uint32_t imageTypeOf(Layout layout);

// A header for the layout with the defaults above: headerWords 8 for Mono and Planar16, 9 with
// an odd or even modeWord for Indexed8 and Rgb24. Throws std::invalid_argument when planes
// would select another layout (planes 1 is always Mono).
GemHeader headerFor(Layout layout, uint16_t width, uint16_t height, uint16_t planes);

// Bytes of one delivered row: width * bpp / 8, plus 1 when the width is not a multiple of 8.
uint32_t rowBytesOf(const GemHeader &header);
// File bytes of one coded part of a row: the whole row on the byte path; on the planar path one
// plane row, ceil(rowBytes / 4) bytes, since each plane byte spreads over four output bytes.
uint32_t partBytesOf(const GemHeader &header);
// Coded parts per finished row: 1 on the byte path, 4 plane rows on the planar path.
uint32_t partsPerRowOf(const GemHeader &header);

} // namespace gemimg::testsupport

#endif
