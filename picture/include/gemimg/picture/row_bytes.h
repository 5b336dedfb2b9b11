// The length of one delivered row, as the host derives it from the image header.
#ifndef GEMIMG_PICTURE_ROW_BYTES_H
#define GEMIMG_PICTURE_ROW_BYTES_H

#include <gemimg/filter.h>

#include <cstdint>

namespace gemimg::picture {

// width * bitsPerPixel / 8, plus one byte when the width is not a multiple of 8 (the test is on
// the width, not on the bit count), all in 32 bits.
constexpr uint32_t rowBytesFor(const ImageHeader &header) {
    return header.width * header.bitsPerPixel / 8 + (header.width % 8 != 0 ? 1u : 0u);
}

} // namespace gemimg::picture

#endif
