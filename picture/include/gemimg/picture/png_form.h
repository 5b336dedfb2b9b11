// How a picture is written as PNG, the one rule for every host that writes PNG files (gemimg,
// the browser page): a monochrome picture in white and black (a delivered 1 white) as 1-bit
// grey, one in other colours as a 1-bit palette image; the 4-bit type as a 4-bit palette image
// of its 16 colours, the 8-bit type as an 8-bit palette image of 256 entries; RGB as 8-bit RGB.
// Palette images keep the indexes as the module delivered them. The resolution becomes pHYs
// when the file gives both.
#ifndef GEMIMG_PICTURE_PNG_FORM_H
#define GEMIMG_PICTURE_PNG_FORM_H

#include <gemimg/picture/colour.h>
#include <gemimg/picture/picture.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gemimg::picture {

// The colour types of a PNG header (IHDR), by their numbers.
enum class PngColourType : uint8_t { Grey = 0, Rgb = 2, Palette = 3 };

// What the pixels of a PNG row are made from (RowPixels).
enum class PngRowPixels {
    Packed, // toPacked: the delivered indexes or bits, the bits past the width cleared
    Rgb,    // toRgb
};

struct PngForm {
    PngColourType colourType = PngColourType::Grey;
    uint8_t bitDepth = 1;
    PngRowPixels rowPixels = PngRowPixels::Packed;
    std::size_t rowBytes = 0; // of a PNG row, without its filter byte
    // Palette: the PLTE entries, entry n being the colour of delivered index n.
    std::vector<Rgb> palette;
    // pHYs in pixels per metre; 0 and 0 when the file gives no resolution (no pHYs).
    uint32_t pixelsPerMetreX = 0;
    uint32_t pixelsPerMetreY = 0;
};

PngForm pngFormOf(const Picture &picture);

} // namespace gemimg::picture

#endif
