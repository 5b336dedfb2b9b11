/*
 * Derives row and part sizes from a header, along two separate paths. The default path picks a
 * Layout with layoutOf(), and bits per pixel, row bytes and part counts follow from it. The other
 * picks an EveryPlane kind with everyPlaneOf() and has its own size functions. Nothing is cached,
 * so each call works from the header as it stands.
 */
#include "gem_layout.h"

#include <gemimg/filter.h>

#include <stdexcept>
#include <string>

namespace gemimg::testsupport {

Layout layoutOf(const GemHeader &header) {
    // This test comes first, so a 1-plane header is Mono even with 9 words, whatever its modeWord.
    if (header.planes == 1) return Layout::Mono;
    if (header.headerWords != 9) return Layout::Planar16;
    return (header.modeWord & 1) != 0 ? Layout::Indexed8 : Layout::Rgb24;
}

uint32_t bitsPerPixelOf(Layout layout) {
    switch (layout) {
    case Layout::Mono:
        return 1;
    case Layout::Planar16:
        return 4;
    case Layout::Indexed8:
        return 8;
    case Layout::Rgb24:
        return 24;
    }
    return 0;
}

uint32_t imageTypeOf(Layout layout) {
    switch (layout) {
    case Layout::Mono:
        return TypeMono;
    case Layout::Planar16:
        return TypePlanar16;
    case Layout::Indexed8:
        return TypeIndexed8;
    case Layout::Rgb24:
        return TypeRgb24;
    }
    return 0;
}

GemHeader headerFor(Layout layout, uint16_t width, uint16_t height, uint16_t planes) {
    GemHeader header;
    header.planes = planes;
    header.width = width;
    header.height = height;
    if (layout == Layout::Indexed8 || layout == Layout::Rgb24) {
        header.headerWords = 9;
        header.modeWord = layout == Layout::Indexed8 ? 1 : 0;
    }
    // Derives the layout back from the finished header, so planes 1 with Indexed8 throws, as does
    // planes 4 with Mono.
    if (layoutOf(header) != layout)
        throw std::invalid_argument("headerFor: planes " + std::to_string(planes) +
                                    " selects another layout");
    return header;
}

uint32_t rowBytesOf(const GemHeader &header) {
    const uint32_t width = header.width;
    // For width 10, Mono gives 1 + 1 = 2 bytes, Planar16 gives 5 + 1 = 6 and Indexed8 gives 10 + 1
    // = 11.
    return width * bitsPerPixelOf(layoutOf(header)) / 8 + (width % 8 != 0 ? 1 : 0);
}

uint32_t partBytesOf(const GemHeader &header) {
    const uint32_t rowBytes = rowBytesOf(header);
    return layoutOf(header) == Layout::Planar16 ? (rowBytes + 3) / 4 : rowBytes;
}

uint32_t partsPerRowOf(const GemHeader &header) {
    return layoutOf(header) == Layout::Planar16 ? 4 : 1;
}

EveryPlane everyPlaneOf(const GemHeader &header) {
    if (header.headerWords == 9) return EveryPlane::None;
    switch (header.planes) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
        return EveryPlane::Indexed;
    case 15:
        return EveryPlane::Rgb555;
    case 16:
        return EveryPlane::Rgb565;
    case 24:
        return EveryPlane::Rgb888;
    case 32:
        return EveryPlane::Xrgb8888;
    // Headers of 1 and 4 planes land here too and keep the layout that layoutOf() gives them.
    default:
        return EveryPlane::None;
    }
}

namespace {

uint32_t chunkyBytesOf(EveryPlane kind) {
    switch (kind) {
    case EveryPlane::Rgb555:
    case EveryPlane::Rgb565:
        return 2;
    case EveryPlane::Rgb888:
        return 3;
    case EveryPlane::Xrgb8888:
        return 4;
    default:
        return 0;
    }
}

} // namespace

uint32_t everyPlaneRowBytesOf(const GemHeader &header) {
    const uint32_t width = header.width;
    const uint32_t bits = everyPlaneOf(header) == EveryPlane::Indexed ? 8 : 24;
    return width * bits / 8 + (width % 8 != 0 ? 1 : 0);
}

uint32_t everyPlanePartsOf(const GemHeader &header) {
    return everyPlaneOf(header) == EveryPlane::Indexed ? header.planes : 1;
}

uint32_t everyPlanePartBytesOf(const GemHeader &header) {
    const uint32_t planeRow = (uint32_t{header.width} + 7) / 8;
    const EveryPlane kind = everyPlaneOf(header);
    // Width 10 gives a plane row of 2 bytes, and an Rgb565 part of 2 * 8 * 2 = 32 bytes, which is
    // 16 pixels.
    return kind == EveryPlane::Indexed ? planeRow : chunkyBytesOf(kind) * 8 * planeRow;
}

} // namespace gemimg::testsupport
