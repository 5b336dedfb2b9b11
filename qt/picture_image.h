// One GEM picture read from a Qt device into a QImage through the picture session: the glue
// between the session and Qt's image types, apart from Qt's plug-in interface.
//
// 1-bit pictures become Format_Mono, 4- and 8-bit ones Format_Indexed8, each with the picture's
// colour table; true colour becomes Format_RGB888. The header's density becomes the image's dots
// per metre.
#ifndef GEMIMG_QT_PICTURE_IMAGE_H
#define GEMIMG_QT_PICTURE_IMAGE_H

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace gemimg::qt {

// The picture's size, when the device's next bytes pass the header check of a GEM raster image
// (which disk images, also named .img, never do). Reads nothing from the device: it only peeks.
std::optional<QSize> peekPictureSize(QIODevice &device);

struct PictureImage {
    QImage image; // null when nothing could be read
    // Why there is no image, or what the image lacks (the rows of a file cut short); empty when
    // it is the whole picture.
    QString problem;
    // The bytes the module read, rereads included.
    uint64_t bytesDecoded = 0;
};

// Reads the picture from the device's position on, as far as it needs: a device that can seek
// is read by offset, block by block as the module asks, and left at its end; a sequential one
// in pieces until the picture is complete, keeping only the bytes the picture may still need.
// A file whose image data runs out shows the rows it holds, the rest in the picture's darkest
// colour.
PictureImage readPictureImage(QIODevice &device);

} // namespace gemimg::qt

#endif
