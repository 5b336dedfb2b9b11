// The length of one delivered row, as the host derives it from the image header.
#ifndef GEMIMG_HOST_ROW_BYTES_H
#define GEMIMG_HOST_ROW_BYTES_H

#include <gemimg/filter.h>

#include <cstdint>

namespace gemimg::host {

// width * bitsPerPixel / 8, plus one byte when the width is not a multiple of 8 (the test is on
// the width, not on the bit count), all in 32 bits.
constexpr uint32_t rowBytesFor(const ImageHeader &header) {
    return header.width * header.bitsPerPixel / 8 + (header.width % 8 != 0 ? 1u : 0u);
}

} // namespace gemimg::host

#endif
