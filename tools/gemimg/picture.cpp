/*
 * Translates the module's image type numbers into picture kinds and into words for messages, and
 * completes the palette to be written. An unknown type stops pictureKindOf with an error, while
 * imageTypeName still answers, with "unknown".
 */
#include "picture.h"

#include "tool_error.h"

#include <algorithm>

namespace gemimg::tool {

PictureKind pictureKindOf(uint32_t imageType) {
    switch (imageType) {
    case TypeMono:
        return PictureKind::Mono;
    case TypePlanar16:
        return PictureKind::Palette4;
    case TypeIndexed8:
        return PictureKind::Palette8;
    case TypeRgb24:
        return PictureKind::Rgb;
    default:
        throw ToolError(ExitTrouble, "the module sent image type " + std::to_string(imageType) +
                                         ", which is none of 2, 4, 8 and 32");
    }
}

const char *imageTypeName(uint32_t imageType) {
    switch (imageType) {
    case TypeMono:
        return "TypeMono";
    case TypePlanar16:
        return "TypePlanar16";
    case TypeIndexed8:
        return "TypeIndexed8";
    case TypeRgb24:
        return "TypeRgb24";
    default:
        return "unknown";
    }
}

const char *pictureKindText(PictureKind kind) {
    switch (kind) {
    case PictureKind::Mono:
        return "a monochrome image";
    case PictureKind::Palette4:
        return "a 16-colour image";
    case PictureKind::Palette8:
        return "an 8-bit indexed image";
    case PictureKind::Rgb:
        return "a 24-bit RGB image";
    }
    return "";
}

std::vector<Rgb> writtenPalette(PictureKind kind, std::span<const Rgb> fromModule) {
    // Stays 0 for Mono and Rgb, which therefore get an empty palette whatever colours are passed
    // in.
    std::size_t size = 0;
    if (kind == PictureKind::Palette4) size = 16;
    if (kind == PictureKind::Palette8) size = 256;
    // The smaller of the two sizes keeps the end iterator inside a short span and drops colours
    // beyond the palette's size.
    std::vector<Rgb> palette(fromModule.begin(),
                             fromModule.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(size, fromModule.size())));
    // With 16 colours sent for Palette8, entry 16 becomes (16, 16, 16) and entry 255 white; with
    // 10 sent for Palette4, entries 10 to 15 become black.
    for (std::size_t i = palette.size(); i < size; ++i) {
        const auto grey = static_cast<uint8_t>(kind == PictureKind::Palette8 ? i : 0);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

} // namespace gemimg::tool
