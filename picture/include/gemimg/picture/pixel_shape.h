// The shape of a file's pixels, from the pixel size its header gives in micrometres. Files from
// screens whose pixels were not square (a 169 x 372 µm pixel is 2.2 times as tall as it is wide)
// look squashed when every pixel is drawn as a square; a viewer stretches them by the ratio.
#ifndef GEMIMG_PICTURE_PIXEL_SHAPE_H
#define GEMIMG_PICTURE_PIXEL_SHAPE_H

#include <gemimg/picture/header_words.h>

namespace gemimg::picture {

enum class PixelShape {
    Square,     // width and height alike
    Unknown,    // a pixel size of 0: nothing to go by, shown square
    Stretched,  // show each pixel pixelHeight / pixelWidth times as tall as it is wide
    Improbable, // more than kMostPixelStretch times taller or wider: no screen had such pixels,
                // so the words are taken for something else and the pixels shown square
};

// No screen or printer a GEM file came from had pixels more elongated than this.
inline constexpr unsigned kMostPixelStretch = 8;

PixelShape pixelShapeOf(const HeaderWords &header);

} // namespace gemimg::picture

#endif
