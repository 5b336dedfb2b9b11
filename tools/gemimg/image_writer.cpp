#include "image_writer.h"

namespace gemimg::tool {

bool formatHolds(OutputFormat format, picture::PictureKind kind) {
    return format != OutputFormat::Pbm || kind == picture::PictureKind::Mono;
}

bool formatShowsColours(OutputFormat format, const picture::Picture &picture) {
    if (picture.kind != picture::PictureKind::Mono) return true;
    if (format != OutputFormat::Pbm && format != OutputFormat::Pnm) return true;
    const auto &colours = picture.palette;
    const bool blackAndWhite = (colours[0] == picture::kBlack && colours[1] == picture::kWhite) ||
                               (colours[0] == picture::kWhite && colours[1] == picture::kBlack);
    return blackAndWhite;
}

std::unique_ptr<ImageWriter> makeImageWriter(OutputFormat format, const picture::Picture &picture,
                                             std::FILE *out, const std::string &name) {
    if (format == OutputFormat::Png) return makePngWriter(picture, out, name);
    return makePnmWriter(format, picture, out, name);
}

} // namespace gemimg::tool
