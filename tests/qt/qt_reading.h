// Reading GEM files through QImageReader as applications do, and the pictures gemimg writes for
// the same files, for the tests to compare.
#ifndef GEMIMG_TESTS_QT_QT_READING_H
#define GEMIMG_TESTS_QT_QT_READING_H

#include "support/image_files.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::qttest {

// From here on, the warnings the plug-in logs are kept for ReadOutcome (and not printed).
void watchPluginWarnings();

struct ReadOutcome {
    QImage image;         // null when the read failed
    QString error;        // QImageReader::errorString() of a failed read
    QByteArray format;    // QImageReader::format()
    QSize sizeBeforeRead; // QImageReader::size()
    QStringList warnings; // what the plug-in logged while reading
    bool failed() const { return image.isNull(); }
};

ReadOutcome readFile(const std::string &path);
// From a buffer, without a file name or a format: Qt goes by the content.
ReadOutcome readBytes(std::span<const uint8_t> bytes);

struct Reference {
    tooltest::ReadImage png; // what `gemimg convert FILE out.png` wrote
    std::string warnings;    // what it said
    // The picture lacks planes of the file (its plane count is not shown faithfully).
    bool lacksPlanes = false;
};
// Nothing when gemimg could not convert the file.
std::optional<Reference> gemimgReference(const std::string &path);

// Empty when the image shows the PNG's colours; else where they first differ. The first `rows`
// rows only, when given.
std::string differenceFrom(const tooltest::ReadImage &png, const QImage &image,
                           std::optional<uint32_t> rows = std::nullopt);

// A path in a scratch folder that lives as long as the test program.
std::string scratchPath(const std::string &name);
std::vector<uint8_t> fileBytes(const std::string &path);
void writeFile(const std::string &path, std::span<const uint8_t> bytes);

} // namespace gemimg::qttest

#endif
