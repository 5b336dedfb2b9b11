/* The GEM raster coder module: the formats ImageMagick learns of when it loads the module, the
 * test of a file's first bytes, and the reader.
 *
 * ImageMagick opens a coder module by the name of the format it is after: GEM for gem:FILE, IMG
 * and XIMG for files named so (it looks for img.la and calls RegisterIMGImage). One shared
 * object serves all three through a libtool file each, and each name registers only itself, so
 * that the formats and their modules stay one to one. */
#include "read_gem_image.h"

#include <gemimg/gemimg.h>

#include <magick/MagickCore.h>

/* The header check every gemimg host makes, so that a disk image named .img is never taken. */
static MagickBooleanType IsGEM(const unsigned char *magick, const size_t length) {
    return gemimg_check_header(magick, length, 0) ? MagickTrue : MagickFalse;
}

static size_t registerFormat(const char *name) {
    MagickInfo *entry = SetMagickInfo(name);
    entry->decoder = ReadGEMImage;
    entry->magick = IsGEM;
    entry->adjoin = MagickFalse;
    /* The reader reads a file by offset: ImageMagick copies a stream that cannot seek (a pipe
     * on standard input) to a temporary file first. */
    entry->seekable_stream = MagickTrue;
    entry->description = ConstantString("GEM raster image");
    entry->mime_type = ConstantString("image/x-gem");
    entry->version = ConstantString(gemimg_version());
    entry->magick_module = ConstantString(name);
    (void)RegisterMagickInfo(entry);
    return MagickImageCoderSignature;
}

ModuleExport size_t RegisterGEMImage(void) {
    return registerFormat("GEM");
}

ModuleExport void UnregisterGEMImage(void) {
    (void)UnregisterMagickInfo("GEM");
}

ModuleExport size_t RegisterIMGImage(void) {
    return registerFormat("IMG");
}

ModuleExport void UnregisterIMGImage(void) {
    (void)UnregisterMagickInfo("IMG");
}

ModuleExport size_t RegisterXIMGImage(void) {
    return registerFormat("XIMG");
}

ModuleExport void UnregisterXIMGImage(void) {
    (void)UnregisterMagickInfo("XIMG");
}
