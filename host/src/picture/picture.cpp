/*
 * Turns what the module and the file report about an image into a PicturePlan. planPicture maps
 * the header's image type to a PictureKind, copies size and resolution, and gives an indexed
 * picture the module's palette first. If the host prefers the file's colours, it then replaces
 * that palette with the file's, or keeps it and may add a warning. Only a header that is absent or
 * has an unknown type ends in an error; palette trouble does not. The remaining functions test a
 * finished palette or turn types and kinds into text.
 */
#include <gemimg/picture/picture.h>

#include <algorithm>

namespace gemimg::picture {
namespace {

// One entry for each value an index of this kind can hold, so that no lookup by a delivered index
// misses. Rgb carries its colours in the pixels and gets 0.
std::size_t paletteSizeOf(PictureKind kind) {
    switch (kind) {
    case PictureKind::Mono:
        return 2;
    case PictureKind::Palette4:
        return 16;
    case PictureKind::Palette8:
        return 256;
    case PictureKind::Rgb:
        break;
    }
    return 0;
}

// The module's colours: for monochrome a delivered 1 is white; a 4-bit palette is padded with
// black to 16; an 8-bit one gives each index the module leaves without a colour (normally 16
// to 255) the grey level of its own index.
std::vector<Rgb> modulePalette(PictureKind kind, std::span<const Rgb> fromModule,
                               std::size_t &coloured) {
    const std::size_t size = paletteSizeOf(kind);
    // Colours the module sent for a monochrome picture are ignored, and both indexes count as
    // coloured.
    if (kind == PictureKind::Mono) {
        coloured = 2;
        return {kBlack, kWhite};
    }
    // Surplus colours are cut and a short list is taken whole: 16 colours for an 8-bit picture
    // give coloured = 16, and the loop below fills indexes 16 to 255. That filling is not counted,
    // which lets RowPixels::uncolouredPixels tell the two apart.
    coloured = std::min(size, fromModule.size());
    std::vector<Rgb> palette(fromModule.begin(),
                             fromModule.begin() + static_cast<std::ptrdiff_t>(coloured));
    for (std::size_t i = palette.size(); i < size; ++i) {
        const auto grey = static_cast<uint8_t>(kind == PictureKind::Palette8 ? i : 0);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

// The planes whose file values the module delivers one to one, complemented: 1 plane as a bit,
// 4 planes as a 4-bit index. Other counts reach the picture mixed or cut, so a file palette
// for them would colour the wrong values.
bool deliversFileValues(PictureKind kind, uint16_t planes) {
    return (kind == PictureKind::Mono && planes == 1) ||
           (kind == PictureKind::Palette4 && planes == 4);
}

std::string coloursText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " colour" : " colours");
}

} // namespace

// Holds only for the order modulePalette gives: index 0 black, index 1 white.
bool Picture::isPlainBlackAndWhite() const {
    return kind == PictureKind::Mono && palette.size() == 2 && palette[0] == kBlack &&
           palette[1] == kWhite;
}

// Also accepts the two colours swapped, which is what planPicture leaves when the file's entry 0
// is black and its entry 1 white.
bool Picture::isBlackAndWhite() const {
    return isPlainBlackAndWhite() || (kind == PictureKind::Mono && palette.size() == 2 &&
                                      palette[0] == kWhite && palette[1] == kBlack);
}

PicturePlan planPicture(const PictureSources &sources, PalettePreference preference) {
    PicturePlan plan;
    if (sources.header == nullptr) {
        plan.error = "the module sent no image header";
        return plan;
    }
    const ImageHeader &header = *sources.header;
    const std::optional<PictureKind> kind = pictureKindOf(header.imageType);
    if (!kind) {
        plan.error = "the module sent image type " + std::to_string(header.imageType) +
                     ", which is none of 2, 4, 8 and 32";
        return plan;
    }
    Picture picture;
    picture.kind = *kind;
    picture.width = header.width;
    picture.height = header.height;
    picture.horizontalDpi = header.horizontalResolution;
    picture.verticalDpi = header.verticalResolution;
    picture.rowBytes = sources.rowBytes;
    // The module's palette goes in before the file's is considered, because the code below takes
    // its size from it and falls back on it.
    if (picture.kind != PictureKind::Rgb) {
        picture.palette =
            modulePalette(picture.kind, sources.moduleColours, picture.colouredIndexes);
        picture.source = PaletteSource::Module;
    }

    const FilePalette *file = sources.filePalette;
    // Without a file header the count is 0, which deliversFileValues accepts for no kind, so the
    // file's palette then stays unused.
    const uint16_t planes = sources.fileHeader != nullptr ? sources.fileHeader->planes : 0;
    // A host that asked for the module's colours hears nothing of the file's.
    if (file != nullptr && picture.kind != PictureKind::Rgb &&
        preference == PalettePreference::File) {
        const bool usable = deliversFileValues(picture.kind, planes);
        if (usable && file->state == FilePaletteState::Found) {
            // The module delivers every plane value complemented: delivered index n is the
            // file's value (size - 1 - n).
            const std::size_t size = picture.palette.size();
            // With 16 colours, delivered index 0 takes file entry 15 and index 15 takes entry 0.
            // The loop runs by the picture's palette size, so a Found palette must hold at least
            // that many entries.
            for (std::size_t n = 0; n < size; ++n)
                picture.palette[n] = file->entries[size - 1 - n].colour;
            picture.source = PaletteSource::File;
        } else if (usable && file->state == FilePaletteState::OtherMarker) {
            plan.warnings.push_back(file->reason + "; the picture has the module's colours");
        } else if (usable && file->state != FilePaletteState::None) {
            // Here the reason completes a sentence, while for OtherMarker it opens one. A file
            // with no palette at all (None) gives no warning.
            plan.warnings.push_back("the file's own palette is not used: " + file->reason +
                                    "; the picture has the module's colours");
        } else if (!usable && file->state == FilePaletteState::Found && !file->entries.empty()) {
            // For these plane counts only a palette that was found and has entries is worth a
            // warning; otherwise the host has lost nothing.
            plan.warnings.push_back("the file's own palette (" + coloursText(file->entries.size()) +
                                    " in its XIMG header) is not used: the picture has the "
                                    "module's fixed 16 colours");
        }
    }
    plan.picture = std::move(picture);
    return plan;
}

// The type is a raw number from the module, so an unknown one yields no value, which planPicture
// reports as an error.
std::optional<PictureKind> pictureKindOf(uint32_t imageType) {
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
        return std::nullopt;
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

// The texts carry their article, ready to stand inside a sentence.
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
    // Reached only by a value outside the named kinds; the result is then empty text, not null.
    return "";
}

const char *paletteSourceText(PaletteSource source) {
    switch (source) {
    case PaletteSource::None:
        return "none";
    case PaletteSource::Module:
        return "the module's palette";
    case PaletteSource::File:
        return "the file's own palette";
    }
    return "";
}

} // namespace gemimg::picture
