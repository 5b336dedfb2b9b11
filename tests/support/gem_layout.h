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

// What a file's header gives when the host asks for every plane and the module grants it: bytes
// of every plane for 2, 3 and 5 to 8 planes, red, green and blue from the chunky pixels of 15,
// 16, 24 and 32 planes; None for the headers that keep their default (9 words, or any other
// plane count).
enum class EveryPlane { None, Indexed, Rgb555, Rgb565, Rgb888, Xrgb8888 };

EveryPlane everyPlaneOf(const GemHeader &header);
// Bytes of one delivered row with every plane: width * 8 or width * 24 bits, plus 1 when the
// width is not a multiple of 8.
uint32_t everyPlaneRowBytesOf(const GemHeader &header);
// Coded parts of a scan line with every plane: one plane row per plane, or one part of chunky
// pixels.
uint32_t everyPlanePartsOf(const GemHeader &header);
// File bytes of one such part: (width + 7) / 8 for a plane row; the pixels of the width rounded
// up to a multiple of 8 for chunky pixels (2, 2, 3 or 4 bytes each).
uint32_t everyPlanePartBytesOf(const GemHeader &header);

} // namespace gemimg::testsupport

#endif
