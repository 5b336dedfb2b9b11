/* ImageMagick's reader of a GEM raster image: the picture through libgemimg into an image with a
 * colour map, or of true colour, with ImageMagick's exceptions for what went wrong. */
#ifndef GEMIMG_MAGICK_READ_GEM_IMAGE_H
#define GEMIMG_MAGICK_READ_GEM_IMAGE_H

#include <magick/MagickCore.h>

Image *ReadGEMImage(const ImageInfo *image_info, ExceptionInfo *exception);

#endif
