// Qt's reader of one GEM raster image on a device. A failure reaches the application as
// QImageReader's usual error ("Unable to read image data"); why it failed, and what a cut file's
// image lacks, is logged as a warning of the category "gemimg.imageformat".
#ifndef GEMIMG_QT_GEM_IMAGE_HANDLER_H
#define GEMIMG_QT_GEM_IMAGE_HANDLER_H

#include <QImageIOHandler>

namespace gemimg::qt {

class GemImageHandler final : public QImageIOHandler {
  public:
    bool canRead() const override;
    bool read(QImage *image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // The device's next bytes can be a GEM raster image: its header passes the header check.
    static bool canRead(QIODevice *device);
};

} // namespace gemimg::qt

#endif
