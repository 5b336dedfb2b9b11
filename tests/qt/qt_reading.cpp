/*
 * Reads a file or a block of bytes through QImageReader, gathers the image with the warnings
 * logged meanwhile, and compares its pixels with the PNG that the gemimg command makes of the same
 * file. The message handler and the reads share one list behind a mutex: readWith empties it
 * before a read and takes its contents afterwards. watchPluginWarnings has to run before the
 * reads, or that list stays empty.
 */
#include "qt_reading.h"

#include "support/command_runner.h"

#include <QBuffer>
#include <QColor>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace gemimg::qttest {
namespace fs = std::filesystem;
namespace {

// Guards keptWarnings, since Qt runs a message handler on whichever thread logs.
QMutex warningsMutex;
QStringList keptWarnings;
QtMessageHandler otherMessages = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category != nullptr && std::strcmp(context.category, "gemimg.imageformat") == 0) {
        const QMutexLocker lock(&warningsMutex);
        keptWarnings.push_back(message);
        return;
    }
    if (otherMessages != nullptr) otherMessages(type, context, message);
}

// Swapping with an empty list hands over the warnings and clears the shared list under one lock,
// so no message is returned twice or lost in between.
QStringList takeWarnings() {
    const QMutexLocker lock(&warningsMutex);
    QStringList taken;
    taken.swap(keptWarnings);
    return taken;
}

ReadOutcome readWith(QImageReader &reader) {
    // Drops what was logged before this read, so that it does not count as a warning of this
    // reader.
    takeWarnings();
    ReadOutcome outcome;
    outcome.format = reader.format();
    outcome.sizeBeforeRead = reader.size();
    outcome.image = reader.read();
    if (outcome.image.isNull()) outcome.error = reader.errorString();
    outcome.warnings = takeWarnings();
    return outcome;
}

} // namespace

void watchPluginWarnings() {
    // Call it once: the handler it replaces becomes the fallback for other categories, and that
    // must not be onMessage itself.
    otherMessages = qInstallMessageHandler(onMessage);
}

ReadOutcome readFile(const std::string &path) {
    QImageReader reader(QString::fromStdString(path));
    return readWith(reader);
}

ReadOutcome readBytes(std::span<const uint8_t> bytes) {
    QByteArray data(reinterpret_cast<const char *>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    // QBuffer refers to data instead of copying it, so data is declared first and outlives both
    // the buffer and the reader.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readWith(reader);
}

std::optional<Reference> gemimgReference(const std::string &path) {
    static int count = 0;
    // The counter gives each conversion in this process its own file name: reference-0.png, then
    // reference-1.png.
    const std::string png = scratchPath("reference-" + std::to_string(count++) + ".png");
    const tooltest::RunResult run = tooltest::runCommand({"convert", path, png});
    if (!run.exited || run.status != 0) return std::nullopt;
    Reference reference;
    reference.png = tooltest::readPng(png);
    reference.warnings = run.errors;
    // The picture session's words for a plane count it does not show faithfully.
    reference.lacksPlanes =
        std::regex_search(run.errors, std::regex(R"(warning: .*: \d+ planes: )"));
    fs::remove(png);
    return reference;
}

std::string differenceFrom(const tooltest::ReadImage &png, const QImage &image,
                           std::optional<uint32_t> rows) {
    if (image.width() != static_cast<int>(png.width) ||
        image.height() != static_cast<int>(png.height))
        return "the image is " + std::to_string(image.width()) + " x " +
               std::to_string(image.height()) + ", gemimg's " + std::to_string(png.width) + " x " +
               std::to_string(png.height);
    // A row limit beyond the picture is cut to its height: 100 rows of a 30-row PNG compare 30.
    const uint32_t height = std::min(png.height, rows.value_or(png.height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < png.width; ++x) {
            const QRgb got = image.pixel(static_cast<int>(x), static_cast<int>(y));
            const tooltest::Colour want = png.at(x, y);
            // Only red, green and blue count; a difference in alpha goes unreported.
            if (qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       QColor(got).name().toStdString() + ", gemimg's " +
                       QColor(want[0], want[1], want[2]).name().toStdString();
        }
    return {};
}

std::string scratchPath(const std::string &name) {
    static QTemporaryDir folder;
    return folder.filePath(QString::fromStdString(name)).toStdString();
}

std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, std::span<const uint8_t> bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace gemimg::qttest
