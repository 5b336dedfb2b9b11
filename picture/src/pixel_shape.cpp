/*
 * Classes the pixel a header describes by the ratio of its sides.
 */
#include <gemimg/picture/pixel_shape.h>

namespace gemimg::picture {

PixelShape pixelShapeOf(const HeaderWords &header) {
    const unsigned width = header.pixelWidth;
    const unsigned height = header.pixelHeight;
    if (width == 0 || height == 0) return PixelShape::Unknown;
    if (width == height) return PixelShape::Square;
    // Multiplying compares the ratio without dividing; a stretch of exactly kMostPixelStretch
    // still counts as Stretched.
    if (width > kMostPixelStretch * height || height > kMostPixelStretch * width)
        return PixelShape::Improbable;
    return PixelShape::Stretched;
}

} // namespace gemimg::picture
