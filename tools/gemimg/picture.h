// The picture the module describes, in the terms the writers need: its kind, size and colours,
// and how to read a pixel out of a delivered row.
#ifndef GEMIMG_TOOLS_PICTURE_H
#define GEMIMG_TOOLS_PICTURE_H

#include <gemimg/filter.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gemimg::tool {

enum class PictureKind {
    Mono,     // TypeMono: 1 bit per pixel, a delivered 1 is white
    Palette4, // TypePlanar16: 4-bit indexes into the module's 16 colours
    Palette8, // TypeIndexed8: 8-bit indexes; the module colours 0 to 15
    Rgb,      // TypeRgb24: red, green, blue bytes as delivered
};

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb &) const = default;
};

struct Picture {
    PictureKind kind = PictureKind::Mono;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t horizontalDpi = 0; // 0: not known
    uint32_t verticalDpi = 0;
    // Palette4: 16 entries; Palette8: 256 entries; empty for the others.
    std::vector<Rgb> palette;
};

// The kind for an ImageHeader image type; throws ToolError(ExitTrouble) for a type the module
// should never send.
PictureKind pictureKindOf(uint32_t imageType);
const char *imageTypeName(uint32_t imageType);
// "a monochrome image", "a 16-colour image", ...
const char *pictureKindText(PictureKind kind);

// The palette gemimg writes: the colours the module sent, then for an 8-bit image the entries
// the module leaves undefined (normally 16 to 255), each the grey level of its own index, so
// that every index stays distinct and visible. A 4-bit palette is padded with black to 16.
std::vector<Rgb> writtenPalette(PictureKind kind, std::span<const Rgb> fromModule);

// Pixel x of a delivered row, for x below the width.
inline bool monoIsWhite(std::span<const uint8_t> row, uint32_t x) {
    return ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
}
inline uint8_t paletteIndex(PictureKind kind, std::span<const uint8_t> row, uint32_t x) {
    if (kind == PictureKind::Palette4) return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    return row[x];
}

} // namespace gemimg::tool

#endif
