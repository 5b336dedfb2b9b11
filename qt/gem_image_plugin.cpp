#include "gem_image_plugin.h"

#include "gem_image_handler.h"

namespace gemimg::qt {

// Asked about a device, the answer is always the header's, also when the file's name says
// .img: disk images are named so too, and another reader may know what they hold.
QImageIOPlugin::Capabilities GemImagePlugin::capabilities(QIODevice *device,
                                                          const QByteArray &format) const {
    const bool ours = format == "img" || format == "ximg";
    if (!ours && !format.isEmpty()) return {};
    if (device == nullptr) return ours ? Capabilities(CanRead) : Capabilities();
    return GemImageHandler::canRead(device) ? Capabilities(CanRead) : Capabilities();
}

QImageIOHandler *GemImagePlugin::create(QIODevice *device, const QByteArray &format) const {
    auto *handler = new GemImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("img") : format);
    return handler;
}

} // namespace gemimg::qt
