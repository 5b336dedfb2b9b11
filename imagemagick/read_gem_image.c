/* Reads a GEM raster image for ImageMagick. libgemimg decodes and colours it through the filter
 * module; this only carries its facts, colour map and rows into ImageMagick's image: palette
 * pictures as PseudoClass images with the picture's colour map, true colour as DirectClass.
 * The size is set before any row is decoded, so ImageMagick's resource limits refuse a picture
 * too large for them at once. */
#include "read_gem_image.h"

#include <gemimg/gemimg.h>

#include <magick/MagickCore.h>

/* Rows decoded per read between progress reports. */
enum { kBandRows = 64 };

static const char kLoadImageTag[] = "Load/Image";

/* An 8-bit sample at ImageMagick's quantum depth. */
static Quantum quantumOf(unsigned char sample) {
    return (Quantum)(sample * (QuantumRange / 255));
}

/* An exception of ImageMagick's own form: the message, the file's name, where it was raised. */
#define throwFor(exception, severity, message, image)                                              \
    (void)ThrowMagickException(exception, GetMagickModule(), severity, message, "`%s'",            \
                               (image)->filename)

static MagickBooleanType takeColourMap(Image *image, const GemimgPicture *picture,
                                       uint32_t entries) {
    unsigned char rgb[3 * 256];
    if (entries == 0 || entries > 256 || AcquireImageColormap(image, entries) == MagickFalse)
        return MagickFalse;
    (void)gemimg_palette(picture, rgb, entries);
    for (uint32_t i = 0; i < entries; ++i) {
        image->colormap[i].red = quantumOf(rgb[3 * i]);
        image->colormap[i].green = quantumOf(rgb[3 * i + 1]);
        image->colormap[i].blue = quantumOf(rgb[3 * i + 2]);
        image->colormap[i].opacity = OpaqueOpacity;
    }
    return MagickTrue;
}

/* A monochrome picture in black and white loses nothing at one bit a sample. */
static size_t depthOf(const Image *image, const GemimgFacts *facts) {
    if (facts->kind != GEMIMG_KIND_MONO) return 8;
    for (size_t i = 0; i < image->colors; ++i) {
        const PixelPacket *c = image->colormap + i;
        if ((c->red != 0 && c->red != QuantumRange) || c->green != c->red || c->blue != c->red)
            return 8;
    }
    return 1;
}

static MagickBooleanType putRow(Image *image, ssize_t y, const unsigned char *row,
                                MagickBooleanType palette, ExceptionInfo *exception) {
    PixelPacket *q = QueueAuthenticPixels(image, 0, y, image->columns, 1, exception);
    if (q == NULL) return MagickFalse;
    if (palette != MagickFalse) {
        IndexPacket *indexes = GetAuthenticIndexQueue(image);
        for (size_t x = 0; x < image->columns; ++x) {
            SetPixelIndex(indexes + x, row[x]);
            SetPixelRGBO(q + x, image->colormap + row[x]);
        }
    } else {
        for (size_t x = 0; x < image->columns; ++x) {
            SetPixelRed(q + x, quantumOf(row[3 * x]));
            SetPixelGreen(q + x, quantumOf(row[3 * x + 1]));
            SetPixelBlue(q + x, quantumOf(row[3 * x + 2]));
            SetPixelOpacity(q + x, OpaqueOpacity);
        }
    }
    return SyncAuthenticPixels(image, exception);
}

/* Rows the file does not hold (past a cut file's data, or after a failed read) are transparent,
 * so that the picture shows where the file's own rows end. A colour map has no place for
 * them, so the image becomes one of true colour with an alpha channel. */
static void clearRowsFrom(Image *image, size_t first, ExceptionInfo *exception) {
    if (SetImageStorageClass(image, DirectClass) == MagickFalse) return;
    image->matte = MagickTrue;
    for (size_t y = first; y < image->rows; ++y) {
        PixelPacket *q = QueueAuthenticPixels(image, 0, (ssize_t)y, image->columns, 1, exception);
        if (q == NULL) return;
        for (size_t x = 0; x < image->columns; ++x) {
            SetPixelRed(q + x, 0);
            SetPixelGreen(q + x, 0);
            SetPixelBlue(q + x, 0);
            SetPixelOpacity(q + x, TransparentOpacity);
        }
        if (SyncAuthenticPixels(image, exception) == MagickFalse) return;
    }
}

/* Every row into the image; returns how many were put. */
static size_t readRows(Image *image, GemimgPicture *picture, const GemimgFacts *facts,
                       ExceptionInfo *exception) {
    const MagickBooleanType palette = facts->kind != GEMIMG_KIND_RGB ? MagickTrue : MagickFalse;
    const int32_t form = palette != MagickFalse ? GEMIMG_PIXELS_INDEXES : GEMIMG_PIXELS_RGB;
    const size_t rowBytes = gemimg_row_bytes(picture, form);
    unsigned char *rows = (unsigned char *)AcquireQuantumMemory(kBandRows, rowBytes);
    if (rows == NULL) {
        throwFor(exception, ResourceLimitError, "MemoryAllocationFailed", image);
        return 0;
    }
    size_t put = 0;
    MagickBooleanType going = MagickTrue;
    while (going != MagickFalse) {
        const uint32_t got = gemimg_read(picture, kBandRows, form, rows, rowBytes);
        if (got == 0) break;
        for (uint32_t k = 0; k < got && put < image->rows && going != MagickFalse; ++k, ++put)
            going = putRow(image, (ssize_t)put, rows + k * rowBytes, palette, exception);
        if (going != MagickFalse)
            going = SetImageProgress(image, kLoadImageTag, (MagickOffsetType)put, image->rows);
    }
    rows = (unsigned char *)RelinquishMagickMemory(rows);
    return put;
}

/* The facts of the picture in the image: its size and resolution. */
static void describe(Image *image, const GemimgFacts *facts) {
    /* Read as IMG or XIMG by the file's name, it is still a GEM raster image. */
    (void)CopyMagickString(image->magick, "GEM", MaxTextExtent);
    image->columns = facts->width;
    image->rows = facts->height;
    image->depth = 8;
    if (facts->horizontal_dpi != 0 && facts->vertical_dpi != 0) {
        image->x_resolution = facts->horizontal_dpi;
        image->y_resolution = facts->vertical_dpi;
        image->units = PixelsPerInchResolution;
    }
}

/* ImageMagick's own exception where it gave one (its resource limits), else ours. */
static void throwFromImage(ExceptionInfo *exception, Image *image, const char *otherwise) {
    if (image->exception.severity != UndefinedException)
        InheritException(exception, &image->exception);
    else
        throwFor(exception, ResourceLimitError, otherwise, image);
}

static Image *readPicture(Image *image, const ImageInfo *image_info, GemimgPicture *picture,
                          ExceptionInfo *exception) {
    GemimgFacts facts = {.size = sizeof(GemimgFacts)};
    if (gemimg_state(picture) != GEMIMG_STATE_READING || gemimg_facts(picture, &facts) == 0) {
        throwFor(exception, CorruptImageError, gemimg_message(picture), image);
        return DestroyImageList(image);
    }
    describe(image, &facts);
    if (image_info->ping == MagickFalse &&
        SetImageExtent(image, image->columns, image->rows) == MagickFalse) {
        throwFromImage(exception, image, "MemoryAllocationFailed");
        return DestroyImageList(image);
    }
    if (facts.kind != GEMIMG_KIND_RGB) {
        if (takeColourMap(image, picture, facts.palette_entries) == MagickFalse) {
            throwFromImage(exception, image, "MemoryAllocationFailed");
            return DestroyImageList(image);
        }
        image->depth = depthOf(image, &facts);
    }
    for (uint32_t i = 0; i < gemimg_warning_count(picture); ++i)
        throwFor(exception, CoderWarning, gemimg_warning(picture, i), image);
    if (image_info->ping != MagickFalse) return image;

    const size_t put = readRows(image, picture, &facts, exception);
    const int32_t state = gemimg_state(picture);
    /* Still reading: a row could not be stored, or the progress monitor stopped the read. */
    if (state == GEMIMG_STATE_DONE || state == GEMIMG_STATE_READING) return image;
    /* A cut file still gives the rows it holds: a warning, as ImageMagick's JPEG coder gives for
     * a file that ends early, which its programs report without dropping the image. Some of
     * its builds drop an image that comes with an error. */
    throwFor(exception,
             state == GEMIMG_STATE_DATA_RAN_OUT ? CorruptImageWarning : CorruptImageError,
             gemimg_message(picture), image);
    if (state == GEMIMG_STATE_FAILED && put == 0) return DestroyImageList(image);
    const size_t own = state == GEMIMG_STATE_DATA_RAN_OUT ? gemimg_rows_of_the_file(picture) : put;
    clearRowsFrom(image, own < put ? own : put, exception);
    return image;
}

Image *ReadGEMImage(const ImageInfo *image_info, ExceptionInfo *exception) {
    /* Pausing after every row finds where a cut file's data runs out as soon as it is read,
     * so that a header that promises far more rows than the file holds costs only those. */
    const GemimgOptions options = {sizeof(GemimgOptions), 0, 0, 0, 1};
    /* A blob in memory is read where it lies; anything else is a file on disk (ImageMagick
     * hands a stream that cannot seek, such as a pipe on standard input, over as a temporary
     * file: the format asks for a seekable stream), read as the picture needs it. */
    /* The blob stays where it is until ReadGEMImage returns, after gemimg_close. */
    GemimgPicture *picture =
        image_info->blob != NULL && image_info->length > 0
            ? gemimg_open_memory_borrowed(image_info->blob, image_info->length, &options)
            : gemimg_open_file(image_info->filename, &options);
    Image *image = AcquireImage(image_info);
    if (picture == NULL) {
        throwFor(exception, ResourceLimitError, "MemoryAllocationFailed", image);
        return DestroyImageList(image);
    }
    image = readPicture(image, image_info, picture, exception);
    gemimg_close(picture);
    return image;
}
