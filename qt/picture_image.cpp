#include "picture_image.h"

#include <gemimg/host/module_finder.h>
#include <gemimg/picture/colour.h>
#include <gemimg/picture/gem_header.h>
#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <QByteArray>
#include <QImageIOHandler>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::qt {
namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// Qt 5 has no allocation limit of its own: the largest picture made is that of the gdk-pixbuf
// loader, so that a header's size alone cannot make the viewer allocate gigabytes.
constexpr uint64_t kPixelLimit = uint64_t{1} << 28;
#endif

// The module every picture of the process is decoded by, installed apart from the plug-in.
const host::FoundModule &filterModule() {
    return host::processModule({host::HostKind::Plugin,
                                {GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST,
                                 GEMIMG_CONFIGURED_MODULE_FOLDER}});
}

// Only a view: the QByteArray must outlive the span and stay unchanged.
std::span<const uint8_t> bytesOf(const QByteArray &bytes) {
    return {reinterpret_cast<const uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QString text(const std::string &words) {
    return QString::fromStdString(words);
}

// Must agree with the switch in ImageRows::row(), which writes packed bits, three bytes or one
// index byte per pixel into lines of these formats.
QImage::Format formatOf(picture::PictureKind kind) {
    switch (kind) {
    case picture::PictureKind::Mono:
        return QImage::Format_Mono;
    case picture::PictureKind::Rgb:
        return QImage::Format_RGB888;
    default:
        return QImage::Format_Indexed8;
    }
}

// The index of the darkest colour, for the rows a cut file lacks.
int darkestIndex(const std::vector<picture::Rgb> &palette) {
    // Of equally dark colours the first wins, and an empty palette gives 0. For white followed by
    // black the result is 1.
    const auto darkest =
        std::min_element(palette.begin(), palette.end(), [](const auto &a, const auto &b) {
            return picture::greyOf(a) < picture::greyOf(b);
        });
    return static_cast<int>(darkest - palette.begin());
}

// Hands each delivered row into the image's scan line of the same index.
class ImageRows final : public picture::RowSink {
  public:
    // Keeps references to the picture and the image, so both must stay in place until the session
    // has finished reading.
    ImageRows(const picture::Picture &picture, QImage &image)
        : picture_(picture), pixels_(picture), image_(image) {}

    bool row(uint32_t index, std::span<const uint8_t> delivered) override {
        // Rows beyond the image or shorter than rowBytes are skipped, so that neither the scan
        // line nor the delivered bytes are overrun.
        if (index >= picture_.height || delivered.size() < picture_.rowBytes) return true;
        uchar *line = image_.scanLine(static_cast<int>(index));
        switch (picture_.kind) {
        case picture::PictureKind::Mono:
            pixels_.toPacked(delivered.data(), line);
            break;
        case picture::PictureKind::Rgb:
            pixels_.toRgb(delivered.data(), line);
            break;
        default:
            pixels_.toIndexes(delivered.data(), line);
            break;
        }
        return true;
    }

  private:
    const picture::Picture &picture_;
    picture::RowPixels pixels_;
    QImage &image_;
};

// Returns nothing and sets the problem when the image may not or cannot be allocated. The pixels
// are not filled here; that is left to the rows and to fillMissingRows().
std::optional<QImage> makeImage(const picture::Picture &picture, QString &problem) {
    const QSize size(static_cast<int>(picture.width), static_cast<int>(picture.height));
    const QImage::Format format = formatOf(picture.kind);
    QImage image;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Within the allocation limit the application set (QImageReader::setAllocationLimit).
    if (!QImageIOHandler::allocateImage(size, format, &image)) {
        problem = QStringLiteral("a picture of %1 x %2 pixels is more than may be allocated")
                      .arg(size.width())
                      .arg(size.height());
        return std::nullopt;
    }
#else
    // The 64-bit product cannot wrap, so a huge header does not slip under the limit.
    if (uint64_t{picture.width} * picture.height > kPixelLimit) {
        problem = QStringLiteral("the picture is %1 x %2 pixels, more than the limit of 2^28")
                      .arg(size.width())
                      .arg(size.height());
        return std::nullopt;
    }
    image = QImage(size, format);
    // QImage reports a failed allocation by being null, not by throwing.
    if (image.isNull()) {
        problem = QStringLiteral("no memory for a picture of %1 x %2 pixels")
                      .arg(size.width())
                      .arg(size.height());
        return std::nullopt;
    }
#endif
    // Mono and indexed pixels are positions in this table, so it keeps the palette's order. RGB
    // pixels carry their own colour.
    if (picture.kind != picture::PictureKind::Rgb) {
        QVector<QRgb> table;
        for (const picture::Rgb &c : picture.palette)
            table.push_back(qRgb(c.red, c.green, c.blue));
        image.setColorTable(table);
    }
    // The resolution is set only when both directions are known; otherwise the image keeps Qt's
    // default.
    if (picture.horizontalDpi != 0 && picture.verticalDpi != 0) {
        image.setDotsPerMeterX(static_cast<int>(picture::dotsPerMetre(picture.horizontalDpi)));
        image.setDotsPerMeterY(static_cast<int>(picture::dotsPerMetre(picture.verticalDpi)));
    }
    return image;
}

// Overwrites everything from row first down, including rows the module decoded from bytes the file
// does not have.
void fillMissingRows(QImage &image, const picture::Picture &picture, uint32_t first) {
    int value = 0;
    // A mono byte holds eight pixels, so index 0 becomes 0x00 and index 1 becomes 0xFF. An indexed
    // byte is the index itself, and for RGB the zero is already black.
    if (picture.kind == picture::PictureKind::Mono)
        value = darkestIndex(picture.palette) == 0 ? 0x00 : 0xFF;
    else if (picture.kind != picture::PictureKind::Rgb)
        value = darkestIndex(picture.palette);
    for (uint32_t y = first; y < picture.height; ++y)
        std::memset(image.scanLine(static_cast<int>(y)), value,
                    static_cast<std::size_t>(image.bytesPerLine()));
}

// A device that can seek, read by offset from where it stood: the module's blocks are read as
// it asks for them, and nothing else.
class DeviceInput final : public picture::PictureInput {
  public:
    explicit DeviceInput(QIODevice &device)
        : device_(device), start_(device.pos()),
          size_(static_cast<uint64_t>(std::max<qint64>(device.size() - start_, 0))) {}

    uint64_t size() const override { return size_; }

    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override {
        if (offset >= size_) return 0;
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - offset));
        const qint64 at = start_ + static_cast<qint64>(offset);
        if (device_.pos() != at && !device_.seek(at)) {
            failure_ = device_.errorString().toStdString();
            return 0;
        }
        uint32_t done = 0;
        while (done < wanted) {
            const qint64 got = device_.read(reinterpret_cast<char *>(buffer) + done, wanted - done);
            if (got <= 0) {
                failure_ = got < 0 ? device_.errorString().toStdString()
                                   : "the device ended before its size";
                break;
            }
            done += static_cast<uint32_t>(got);
        }
        return done;
    }

    std::string failure() const override { return failure_; }

    // Leaves the device past the file, as reading it whole would.
    void seekPastTheFile() { device_.seek(start_ + static_cast<qint64>(size_)); }

  private:
    QIODevice &device_;
    qint64 start_;
    uint64_t size_;
    std::string failure_;
};

// One picture read into an image through the picture session, which pauses after every row so
// that a cut file's data end is found in the row where it is read.
class PictureReading {
  public:
    PictureReading(const picture::ModuleRoutines &module, picture::PictureInput &input)
        : session_(module, input, watchingEachRow()) {}

    // Opens the session and makes the image; false, with the problem set, when there is none.
    bool open() {
        if (session_.open() != picture::SessionState::Reading) {
            problem_ = text(session_.message());
            return false;
        }
        if (!session_.faithful()) {
            // A mix of planes would be shown as noise, and thumbnailed as such.
            problem_ = text(session_.unfaithfulReason());
            return false;
        }
        image_ = makeImage(*session_.picture(), problem_);
        if (!image_) return false;
        rows_.emplace(*session_.picture(), *image_);
        return true;
    }

    // Reads the rows the input holds now; false once no more are to come.
    bool read() {
        session_.read(*rows_);
        return session_.state() == picture::SessionState::Reading;
    }

    const picture::PictureSession &session() const { return session_; }

    // Once reading is over: the image, or why there is none, and what it lacks.
    PictureImage result() {
        PictureImage result;
        result.problem = problem_;
        result.bytesDecoded = session_.bytesRead();
        if (!image_) return result;
        const picture::Picture &picture = *session_.picture();
        switch (session_.state()) {
        case picture::SessionState::Done:
            result.image = std::move(*image_);
            break;
        case picture::SessionState::DataRanOut: {
            result.problem = text(session_.message());
            const uint32_t held = session_.rowsOfTheFile();
            if (held == 0) break;
            fillMissingRows(*image_, picture, held);
            result.image = std::move(*image_);
            result.problem += QStringLiteral("; the rows from there on are left dark");
            break;
        }
        default:
            result.problem = text(session_.message());
            break;
        }
        return result;
    }

  private:
    static picture::SessionOptions watchingEachRow() {
        picture::SessionOptions options;
        options.watchEachRow = true;
        return options;
    }

    picture::PictureSession session_;
    std::optional<QImage> image_;
    std::optional<ImageRows> rows_;
    QString problem_;
};

// A sequential device, read in pieces until the picture is complete or the device ends; of
// the pieces only the bytes the session may still read are kept.
PictureImage readInPieces(QIODevice &device, const picture::ModuleRoutines &module) {
    picture::PassingInput input;
    PictureReading reading(module, input);
    const auto letGo = [&] {
        const picture::PictureSession::BytesStillNeeded needed =
            reading.session().bytesStillNeeded();
        input.keepOnly(needed.head, needed.from);
    };
    std::vector<char> piece(64 * 1024);
    bool opened = false;
    for (;;) {
        const qint64 got = device.read(piece.data(), static_cast<qint64>(piece.size()));
        if (got <= 0) break;
        input.append(std::span(reinterpret_cast<const uint8_t *>(piece.data()),
                               static_cast<std::size_t>(got)));
        if (!opened) {
            if (input.size() < picture::PictureSession::headerBytesNeeded(input.start())) continue;
            opened = true;
            if (!reading.open()) return reading.result();
        }
        const bool more = reading.read();
        letGo();
        if (!more) return reading.result();
    }
    input.markComplete();
    if (!opened && !reading.open()) return reading.result();
    reading.read();
    return reading.result();
}

} // namespace

std::optional<QSize> peekPictureSize(QIODevice &device) {
    if (!device.isOpen() || !device.isReadable()) return std::nullopt;
    // Peeking leaves the device where it was, so that the picture can still be read from its start
    // afterwards.
    const QByteArray start = device.peek(static_cast<qint64>(picture::kHeaderLookBytes));
    // A sequential device's size is not known; the header check then leaves out the size rule.
    const uint64_t size =
        device.isSequential()
            ? UINT64_MAX
            : static_cast<uint64_t>(std::max<qint64>(device.size() - device.pos(), start.size()));
    // The size counts from the device's position: 5000 bytes at position 1000 leave 4000. It is
    // never taken as less than what was just peeked.
    const picture::HeaderCheck check = picture::checkHeader(bytesOf(start), size);
    if (!check.refusal.empty() || !check.header) return std::nullopt;
    return QSize(static_cast<int>(check.header->width), static_cast<int>(check.header->height));
}

PictureImage readPictureImage(QIODevice &device) {
    const host::FoundModule &filter = filterModule();
    if (filter.module == nullptr) {
        PictureImage result;
        result.problem = text(filter.failure);
        return result;
    }
    if (device.isSequential()) return readInPieces(device, filter.module->routines());
    DeviceInput input(device);
    PictureReading reading(filter.module->routines(), input);
    if (reading.open()) reading.read();
    input.seekPastTheFile();
    return reading.result();
}

} // namespace gemimg::qt
