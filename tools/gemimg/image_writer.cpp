#include "image_writer.h"

namespace gemimg::tool {

bool formatHolds(OutputFormat format, PictureKind kind) {
    return format != OutputFormat::Pbm || kind == PictureKind::Mono;
}

std::unique_ptr<ImageWriter> makeImageWriter(OutputFormat format, const Picture &picture,
                                             std::FILE *out, const std::string &name) {
    if (format == OutputFormat::Png) return makePngWriter(picture, out, name);
    return makePnmWriter(format, picture, out, name);
}

} // namespace gemimg::tool
