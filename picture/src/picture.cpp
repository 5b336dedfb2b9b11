#include <gemimg/picture/picture.h>

#include <algorithm>

namespace gemimg::picture {
namespace {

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
    if (kind == PictureKind::Mono) {
        coloured = 2;
        return {kBlack, kWhite};
    }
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

// Every plane of an n-plane file, delivered as value v complemented within n bits: delivered
// index d is the file's value 2^n - 1 - d, coloured from the file's palette where it has a
// whole one (and the host wants it), else by the plane count's default colours.
void colourEveryPlane(Picture &picture, uint16_t planes, const FilePalette *file,
                      PalettePreference preference, std::vector<std::string> &warnings) {
    const std::size_t values = std::size_t{1} << planes;
    std::vector<Rgb> byValue = defaultPlaneColours(planes);
    picture.source = PaletteSource::Default;
    if (file != nullptr && preference == PalettePreference::File) {
        if (file->state == FilePaletteState::Found && file->entries.size() == values) {
            for (std::size_t v = 0; v < values; ++v)
                byValue[v] = file->entries[v].colour;
            picture.source = PaletteSource::File;
        } else if (file->state == FilePaletteState::OtherMarker) {
            warnings.push_back(file->reason + "; the picture has the default colours of " +
                               std::to_string(planes) + " planes");
        } else if (file->state != FilePaletteState::None) {
            warnings.push_back("the file's own palette is not used: " + file->reason +
                               "; the picture has the default colours of " +
                               std::to_string(planes) + " planes");
        }
    }
    picture.palette.assign(256, kBlack);
    for (std::size_t d = 0; d < values; ++d)
        picture.palette[d] = byValue[values - 1 - d];
    // Indexes past the plane values never arrive; they keep the grey of their own index, as
    // any 8-bit picture's uncoloured indexes do.
    for (std::size_t i = values; i < 256; ++i)
        picture.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(i)};
    picture.colouredIndexes = values;
}

} // namespace

std::vector<Rgb> defaultPlaneColours(uint16_t planes) {
    // The 16 standard colours by plane value: white, red, green, yellow, blue, magenta, cyan,
    // light grey, dark grey, then the dark shades of the six and black.
    static constexpr Rgb kStandard[16] = {
        {255, 255, 255}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0}, {0, 0, 255}, {255, 0, 255},
        {0, 255, 255},   {174, 174, 174}, {85, 85, 85},  {174, 0, 0},   {0, 174, 0}, {174, 174, 0},
        {0, 0, 174},     {174, 0, 174},   {0, 174, 174}, {0, 0, 0}};
    if (planes < 1 || planes > 8) return {};
    const std::size_t values = std::size_t{1} << planes;
    std::vector<Rgb> colours(values);
    if (planes == 2) {
        // Value 3 (both planes set) was black on the screens that made 2-plane files, where
        // the standard colours would give it yellow.
        colours = {kStandard[0], kStandard[1], kStandard[2], kBlack};
    } else if (planes <= 4) {
        colours.assign(kStandard, kStandard + values);
    } else if (planes < 8) {
        for (std::size_t v = 0; v < values; ++v) {
            const auto level =
                static_cast<uint8_t>(255 - (v * 255 + (values - 1) / 2) / (values - 1));
            colours[v] = {level, level, level};
        }
    } else {
        for (std::size_t v = 0; v < values; ++v) {
            uint8_t reversed = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((v >> bit) & 1) reversed = static_cast<uint8_t>(reversed | (0x80 >> bit));
            const auto level = static_cast<uint8_t>(255 - reversed);
            colours[v] = {level, level, level};
        }
    }
    return colours;
}

bool Picture::isPlainBlackAndWhite() const {
    return kind == PictureKind::Mono && palette.size() == 2 && palette[0] == kBlack &&
           palette[1] == kWhite;
}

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
    picture.complementedRgb = sources.everyPlane && picture.kind == PictureKind::Rgb;
    if (picture.kind != PictureKind::Rgb) {
        picture.palette =
            modulePalette(picture.kind, sources.moduleColours, picture.colouredIndexes);
        picture.source = PaletteSource::Module;
    }

    const FilePalette *file = sources.filePalette;
    const uint16_t planes = sources.fileHeader != nullptr ? sources.fileHeader->planes : 0;
    if (sources.everyPlane && picture.kind == PictureKind::Palette8 && planes >= 2 && planes <= 8) {
        colourEveryPlane(picture, planes, file, preference, plan.warnings);
        plan.picture = std::move(picture);
        return plan;
    }
    // A host that asked for the module's colours hears nothing of the file's.
    if (file != nullptr && picture.kind != PictureKind::Rgb &&
        preference == PalettePreference::File) {
        const bool usable = deliversFileValues(picture.kind, planes);
        if (usable && file->state == FilePaletteState::Found) {
            // The module delivers every plane value complemented: delivered index n is the
            // file's value (size - 1 - n).
            const std::size_t size = picture.palette.size();
            for (std::size_t n = 0; n < size; ++n)
                picture.palette[n] = file->entries[size - 1 - n].colour;
            picture.source = PaletteSource::File;
        } else if (usable && file->state == FilePaletteState::OtherMarker) {
            plan.warnings.push_back(file->reason + "; the picture has the module's colours");
        } else if (usable && file->state != FilePaletteState::None) {
            plan.warnings.push_back("the file's own palette is not used: " + file->reason +
                                    "; the picture has the module's colours");
        } else if (!usable && file->state == FilePaletteState::Found && !file->entries.empty()) {
            plan.warnings.push_back("the file's own palette (" + coloursText(file->entries.size()) +
                                    " in its XIMG header) is not used: the picture has the "
                                    "module's fixed 16 colours");
        }
    }
    plan.picture = std::move(picture);
    return plan;
}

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

const char *paletteSourceText(PaletteSource source) {
    switch (source) {
    case PaletteSource::None:
        return "none";
    case PaletteSource::Module:
        return "the module's palette";
    case PaletteSource::File:
        return "the file's own palette";
    case PaletteSource::Default:
        return "the default colours";
    }
    return "";
}

} // namespace gemimg::picture
