// The Qt image-format plug-in for GEM raster images: the keys "img" and "ximg" and the MIME
// type image/x-gem (gemimg.json), read only.
#ifndef GEMIMG_QT_GEM_IMAGE_PLUGIN_H
#define GEMIMG_QT_GEM_IMAGE_PLUGIN_H

#include <QImageIOPlugin>

namespace gemimg::qt {

class GemImagePlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "gemimg.json")

  public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device,
                            const QByteArray &format = QByteArray()) const override;
};

} // namespace gemimg::qt

#endif
