// Every bundled sample and every real file, read through QImageReader as applications read it,
// gives the picture gemimg writes: its pixels, an image format and colour table of its kind, its
// size before the read and its density.
#include "qt_reading.h"
#include "support/gem_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::qttest {
namespace {
namespace fs = std::filesystem;

TEST(Registration, ListsTheKeysAndTheMimeType) {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("img"));
    EXPECT_TRUE(formats.contains("ximg"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-gem"));
    const QList<QByteArray> forType = QImageReader::imageFormatsForMimeType("image/x-gem");
    EXPECT_TRUE(forType.contains("img")) << forType.join(' ').toStdString();
}

// The QImage format gemimg's PNG calls for, and how many colours its table has.
std::pair<QImage::Format, int> expectedFormat(const tooltest::ReadImage &png) {
    if (png.pngBitDepth == 1) return {QImage::Format_Mono, 2};
    if (png.pngColourType == 2) return {QImage::Format_RGB888, 0};
    return {QImage::Format_Indexed8, static_cast<int>(png.palette.size())};
}

class Pictures : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::optional<Reference> reference = gemimgReference(GetParam());
        ASSERT_TRUE(reference) << "gemimg could not convert " << GetParam();
        reference_ = std::move(*reference);
    }
    // A picture the module cannot show faithfully is refused, saying why; the others are the
    // picture gemimg writes.
    void expectPicture(const ReadOutcome &read) {
        if (reference_.lacksPlanes) {
            EXPECT_TRUE(read.failed());
            EXPECT_FALSE(read.error.isEmpty());
            EXPECT_TRUE(read.warnings.join(' ').contains("cannot be shown faithfully"))
                << read.warnings.join('\n').toStdString();
            return;
        }
        ASSERT_FALSE(read.failed())
            << read.error.toStdString() << ": " << read.warnings.join('\n').toStdString();
        EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
        EXPECT_EQ(differenceFrom(reference_.png, read.image), "");
    }
    Reference reference_;
};

TEST_P(Pictures, FromTheirFilesAreThePicturesGemimgWrites) {
    const ReadOutcome read = readFile(GetParam());
    EXPECT_EQ(read.format, "img");
    EXPECT_EQ(read.sizeBeforeRead, QSize(static_cast<int>(reference_.png.width),
                                         static_cast<int>(reference_.png.height)));
    expectPicture(read);
    if (read.failed()) return;
    const auto [format, colours] = expectedFormat(reference_.png);
    EXPECT_EQ(read.image.format(), format);
    EXPECT_EQ(read.image.colorCount(), colours);
    if (reference_.png.pixelsPerMetre) {
        EXPECT_EQ(read.image.dotsPerMeterX(),
                  static_cast<int>((*reference_.png.pixelsPerMetre)[0]));
        EXPECT_EQ(read.image.dotsPerMeterY(),
                  static_cast<int>((*reference_.png.pixelsPerMetre)[1]));
    }
}

TEST_P(Pictures, AreFoundByTheirContentAlone) {
    const std::vector<uint8_t> bytes = fileBytes(GetParam());
    const ReadOutcome read = readBytes(bytes);
    EXPECT_EQ(read.format, "img");
    expectPicture(read);
}

// GEM files come named .img, .IMG (from DOS and TOS disks) and .ximg.
TEST_P(Pictures, AreReadUnderEachOfTheirNames) {
    const std::vector<uint8_t> bytes = fileBytes(GetParam());
    for (const char *name : {"picture.IMG", "picture.ximg"}) {
        SCOPED_TRACE(name);
        const std::string path = scratchPath(name);
        writeFile(path, bytes);
        expectPicture(readFile(path));
    }
}

std::string caseName(const testing::TestParamInfo<std::string> &info) {
    std::string name = fs::path(info.param).stem().string();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Pictures, testing::ValuesIn(testsupport::sampleAndWildFiles()),
                         caseName);

} // namespace
} // namespace gemimg::qttest
