/*
 * Chooses the PNG colour type, bit depth, row size, palette and resolution that suit a picture,
 * keeping indexed pixels at their own depth.
 */
#include <gemimg/picture/png_form.h>

namespace gemimg::picture {

PngForm pngFormOf(const Picture &picture) {
    PngForm form;
    switch (picture.kind) {
    case PictureKind::Mono:
        // Plain black and white goes out as Grey, which leaves the palette below unset.
        form.colourType =
            picture.isPlainBlackAndWhite() ? PngColourType::Grey : PngColourType::Palette;
        form.bitDepth = 1;
        break;
    case PictureKind::Palette4:
        form.colourType = PngColourType::Palette;
        form.bitDepth = 4;
        break;
    case PictureKind::Palette8:
        form.colourType = PngColourType::Palette;
        form.bitDepth = 8;
        break;
    case PictureKind::Rgb:
        form.colourType = PngColourType::Rgb;
        form.bitDepth = 8;
        form.rowPixels = PngRowPixels::Rgb;
        break;
    }
    const std::size_t samples = form.colourType == PngColourType::Rgb ? 3 : 1;
    // Rounds up to whole bytes: 10 Mono pixels take (10 + 7) / 8 = 2.
    form.rowBytes = (std::size_t{picture.width} * samples * form.bitDepth + 7) / 8;
    if (form.colourType == PngColourType::Palette) form.palette = picture.palette;
    // If either resolution is zero, neither is set.
    if (picture.horizontalDpi != 0 && picture.verticalDpi != 0) {
        form.pixelsPerMetreX = dotsPerMetre(picture.horizontalDpi);
        form.pixelsPerMetreY = dotsPerMetre(picture.verticalDpi);
    }
    return form;
}

} // namespace gemimg::picture
