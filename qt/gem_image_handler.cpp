/*
 * Answers Qt's questions about size and readability by peeking at the header, and leaves the
 * decoding to readPictureImage().
 */
#include "gem_image_handler.h"

#include "picture_image.h"

#include <QImage>
#include <QLoggingCategory>
#include <QVariant>

namespace gemimg::qt {
namespace {

Q_LOGGING_CATEGORY(gemimgLog, "gemimg.imageformat", QtWarningMsg)

} // namespace

bool GemImageHandler::canRead() const {
    if (!canRead(device())) return false;
    // A format already set, such as "ximg" from the plug-in, is kept.
    if (format().isEmpty()) setFormat("img");
    return true;
}

bool GemImageHandler::canRead(QIODevice *device) {
    return device != nullptr && peekPictureSize(*device).has_value();
}

bool GemImageHandler::read(QImage *image) {
    if (device() == nullptr) return false;
    PictureImage read = readPictureImage(*device());
    // Logged before the image is looked at, since a cut file brings both a problem and a picture.
    if (!read.problem.isEmpty()) qCWarning(gemimgLog, "%s", qUtf8Printable(read.problem));
    if (read.image.isNull()) return false;
    *image = std::move(read.image);
    return true;
}

bool GemImageHandler::supportsOption(ImageOption option) const {
    return option == Size;
}

QVariant GemImageHandler::option(ImageOption option) const {
    // An empty QVariant tells Qt the size is not known.
    if (option != Size || device() == nullptr) return {};
    const std::optional<QSize> size = peekPictureSize(*device());
    return size ? QVariant(*size) : QVariant();
}

} // namespace gemimg::qt
