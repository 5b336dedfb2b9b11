// What the plug-in takes from a device: a device that can seek is read by offset as the module
// asks, a sequential one in pieces until the picture is complete, so that a small picture in a
// huge file costs the picture's bytes, and a file cut short is read once, up to the row where
// its data runs out.
#include "picture_image.h"
#include "qt_reading.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::qttest {
namespace {
namespace fs = std::filesystem;

// A file as a device that counts the bytes it gives: one that can seek, as a file is, or a
// sequential one, as a pipe is.
class CountingFile final : public QIODevice {
  public:
    CountingFile(const std::string &path, bool sequential)
        : file_(QString::fromStdString(path)), sequential_(sequential) {
        // Unbuffered where it seeks, so that every byte the reader asks for is counted where
        // it is asked for.
        if (file_.open(QIODevice::ReadOnly))
            open(sequential ? QIODevice::ReadOnly : QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return sequential_; }
    qint64 size() const override { return sequential_ ? QIODevice::size() : file_.size(); }
    bool seek(qint64 position) override {
        return !sequential_ && QIODevice::seek(position) && file_.seek(position);
    }
    uint64_t bytesGiven() const { return given_; }

  protected:
    qint64 readData(char *data, qint64 most) override {
        const qint64 got = file_.read(data, most);
        if (got > 0) given_ += static_cast<uint64_t>(got);
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    QFile file_;
    bool sequential_;
    uint64_t given_ = 0;
};

const char *kindOf(bool sequential) {
    return sequential ? "a sequential device" : "a device that seeks";
}

// A sample picture at the start of a sparse file of over 2 GiB: read by its name, as
// applications read, and from devices of both kinds, it is the sample's picture, for no more
// of the file than the picture takes.
TEST(DeviceReading, ASmallPictureInAHugeFileTakesOnlyThePicturesBytes) {
    const std::string small = std::string(GEMIMG_SAMPLES_DIR) + "/mono.img";
    const std::optional<Reference> reference = gemimgReference(small);
    ASSERT_TRUE(reference);
    const std::string huge = scratchPath("mono-in-2-GiB.img");
    fs::copy_file(small, huge, fs::copy_options::overwrite_existing);
    fs::resize_file(huge, (uint64_t{2} << 30) + 4096);

    const ReadOutcome byName = readFile(huge);
    ASSERT_FALSE(byName.failed()) << byName.error.toStdString() << ": "
                                  << byName.warnings.join('\n').toStdString();
    EXPECT_EQ(differenceFrom(reference->png, byName.image), "");
    for (const bool sequential : {false, true}) {
        SCOPED_TRACE(kindOf(sequential));
        CountingFile device(huge, sequential);
        ASSERT_TRUE(device.isOpen());
        const qt::PictureImage read = qt::readPictureImage(device);
        ASSERT_FALSE(read.image.isNull()) << read.problem.toStdString();
        EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        EXPECT_EQ(differenceFrom(reference->png, read.image), "");
        EXPECT_LE(device.bytesGiven(), uint64_t{1} << 20);
    }
    fs::remove(huge);
}

// 200 rows of 4096 pixels, each in bit strings of 255, 255 and 2 bytes.
std::vector<uint8_t> monoRows(uint16_t height, uint16_t givenRows) {
    std::vector<uint8_t> bytes = {0,
                                  1,
                                  0,
                                  8,
                                  0,
                                  1,
                                  0,
                                  2,
                                  0,
                                  85,
                                  0,
                                  85,
                                  0x10,
                                  0x00,
                                  static_cast<uint8_t>(height >> 8),
                                  static_cast<uint8_t>(height & 0xFF)};
    for (uint32_t row = 0; row < givenRows; ++row)
        for (const uint8_t count : {255, 255, 2}) {
            bytes.push_back(0x80);
            bytes.push_back(count);
            for (uint32_t i = 0; i < count; ++i)
                bytes.push_back(static_cast<uint8_t>(row * 7 + i * 13));
        }
    return bytes;
}

// A header promising 65535 rows of 4096 pixels, with the data of 200: from devices of both kinds,
// the image shows those rows and says the data runs out in the next, after reading the file
// once (the module is not made to decode the rows it lacks, twice).
TEST(DeviceReading, ACutFileIsReadOnceUpToWhereItsDataRunsOut) {
    const std::string complete = scratchPath("mono-200-rows.img");
    writeFile(complete, monoRows(200, 200));
    const std::optional<Reference> reference = gemimgReference(complete);
    ASSERT_TRUE(reference);
    const std::vector<uint8_t> bytes = monoRows(65535, 200);
    const std::string cut = scratchPath("mono-200-of-65535-rows.img");
    writeFile(cut, bytes);

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 holds a picture of this size (1 GiB at 32 bits a pixel) against the application's
    // allocation limit, which an application may lift.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    struct Restore {
        int limit;
        ~Restore() { QImageReader::setAllocationLimit(limit); }
    } restore{limit};
#endif
    for (const bool sequential : {false, true}) {
        SCOPED_TRACE(kindOf(sequential));
        CountingFile device(cut, sequential);
        ASSERT_TRUE(device.isOpen());
        const qt::PictureImage read = qt::readPictureImage(device);
        ASSERT_FALSE(read.image.isNull()) << read.problem.toStdString();
        EXPECT_EQ(read.image.size(), QSize(4096, 65535));
        EXPECT_TRUE(read.problem.contains(QStringLiteral("data runs out in row 201 of 65535")))
            << read.problem.toStdString();
        EXPECT_EQ(differenceFrom(reference->png, read.image.copy(0, 0, 4096, 200)), "");
        const QRgb dark = read.image.pixel(0, 200);
        EXPECT_EQ(read.image.pixel(4095, 65534), dark);
        if (!sequential) {
            // The file once, with the first block and a block of the data read again.
            EXPECT_LE(read.bytesDecoded, bytes.size() + 2 * 4096);
            EXPECT_LE(device.bytesGiven(), bytes.size() + 2 * 4096);
        }
    }
}

} // namespace
} // namespace gemimg::qttest
