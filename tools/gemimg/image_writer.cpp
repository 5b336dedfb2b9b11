/*
 * Sends PNG to one writer and the other formats to a second, and tells which pictures a format can
 * hold and show in their own colours.
 */
#include "image_writer.h"

namespace gemimg::tool {

bool formatHolds(OutputFormat format, picture::PictureKind kind) {
    return format != OutputFormat::Pbm || kind == picture::PictureKind::Mono;
}

bool formatShowsColours(OutputFormat format, const picture::Picture &picture) {
    // True for a colour picture even with PBM, so formatHolds has to be asked as well.
    if (picture.kind != picture::PictureKind::Mono) return true;
    if (format != OutputFormat::Pbm && format != OutputFormat::Pnm) return true;
    return picture.isBlackAndWhite();
}

std::unique_ptr<ImageWriter> makeImageWriter(OutputFormat format, const picture::Picture &picture,
                                             std::FILE *out, const std::string &name,
                                             int pngLevel) {
    if (format == OutputFormat::Png) return makePngWriter(picture, out, name, pngLevel);
    return makePnmWriter(format, picture, out, name);
}

} // namespace gemimg::tool
