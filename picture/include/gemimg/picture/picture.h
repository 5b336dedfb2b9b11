// The picture the module describes, in the terms every host needs: its kind, size and the
// colours of the indexes it delivers, chosen from the module's palette or the file's own.
#ifndef GEMIMG_PICTURE_PICTURE_H
#define GEMIMG_PICTURE_PICTURE_H

#include <gemimg/filter.h>
#include <gemimg/picture/colour.h>
#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/gem_header.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::picture {

enum class PictureKind {
    Mono,     // TypeMono: 1 bit per pixel
    Palette4, // TypePlanar16: two 4-bit indexes per byte
    Palette8, // TypeIndexed8: one 8-bit index per byte
    Rgb,      // TypeRgb24: red, green, blue bytes as delivered
};

enum class PaletteSource {
    None,    // RGB pictures
    Module,  // the module's colours (for monochrome: a delivered 1 is white, 0 black)
    File,    // the file's XIMG palette
    Default, // every plane of a file without a palette of its own: the default colours of its
             // plane count (defaultPlaneColours)
};

// Which palette a host prefers where the file has one it can use.
enum class PalettePreference { File, Module };

struct Picture {
    PictureKind kind = PictureKind::Mono;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t horizontalDpi = 0; // 0: not known
    uint32_t verticalDpi = 0;
    uint32_t rowBytes = 0; // of a delivered row
    // The colour of each delivered index: Mono 2 (the bit), Palette4 16, Palette8 256; empty for
    // Rgb.
    std::vector<Rgb> palette;
    PaletteSource source = PaletteSource::None;
    // Palette8: the indexes from here on have no colour from the module; each shows as the grey
    // level of its own index, so that they stay distinct and visible.
    std::size_t colouredIndexes = 0;
    // Rgb: the bytes are the file's colours complemented, as every plane of chunky pixels is
    // delivered, and show as 255 - b. (The 9-word header's 24-bit rows show as delivered.)
    bool complementedRgb = false;

    // Mono, with a delivered 1 white and 0 black (the module's colours, or a file's own that
    // are the same).
    bool isPlainBlackAndWhite() const;
    // Mono in white and black either way round: a file's own palette may make a delivered 1
    // black.
    bool isBlackAndWhite() const;
};

// A density in dots per inch as dots per metre, rounded, as image files and toolkits keep it.
inline uint32_t dotsPerMetre(uint32_t dpi) {
    return static_cast<uint32_t>((static_cast<uint64_t>(dpi) * 10000 + 127) / 254);
}

struct PicturePlan {
    std::optional<Picture> picture; // nothing when `error` says why
    std::string error;
    // What a viewer should say about the colours, one line each: why a file's palette (or what
    // stands where one would) falls back to the module's, and palettes of files whose picture
    // the module cannot colour by them. None when the host prefers the module's colours.
    std::vector<std::string> warnings;
};

// What a host learned before the rows: the module's header and colours, and the file's own
// header words and palette when it read them.
struct PictureSources {
    const ImageHeader *header = nullptr;
    uint32_t rowBytes = 0;
    std::span<const Rgb> moduleColours; // as the palette calls sent them, in order
    const HeaderWords *fileHeader = nullptr;
    const FilePalette *filePalette = nullptr;
    // The module delivers every plane (SoIdEveryPlane): an 8-bit index of n planes is the file's
    // value complemented within n bits, or RGB for chunky pixels.
    bool everyPlane = false;
};

// The colours of an n-plane file (2 to 8) without a palette of its own, by the file's plane
// value: 2 planes white, red, green and black, as the 4-colour screens that made such files
// showed them; 3 and 4 planes the first 8 or all of the 16 standard colours; 5 to 7 planes a
// grey ramp from white (0) to black (all planes set); 8 planes the grey levels 255 - v with
// the bits of v in reverse order, as FFmpeg shows such files.
std::vector<Rgb> defaultPlaneColours(uint16_t planes);

PicturePlan planPicture(const PictureSources &sources, PalettePreference preference);

std::optional<PictureKind> pictureKindOf(uint32_t imageType);
const char *imageTypeName(uint32_t imageType);
// "a monochrome image", "a 16-colour image", ...
const char *pictureKindText(PictureKind kind);
// "the module's palette", "the file's own palette", "the default colours", "none"
const char *paletteSourceText(PaletteSource source);

} // namespace gemimg::picture

#endif
