// Files that are broken, cut short or not GEM images at all, and a module that is missing: each
// gives QImageReader's error, or the rows the file holds, never a crash or an image of the wrong
// size. Disk images, named .img as well, are left to other readers.
#include "qt_reading.h"
#include "support/command_runner.h"
#include "support/disk_images.h"
#include "support/gem_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace gemimg::qttest {
namespace {
namespace fs = std::filesystem;

QSize headerSize(const std::vector<uint8_t> &bytes) {
    if (bytes.size() < 16) return {};
    return QSize(bytes[12] << 8 | bytes[13], bytes[14] << 8 | bytes[15]);
}

// An image of the header's size, or QImageReader's error with the plug-in's reason beside it.
void expectImageOrError(const std::string &path) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    for (const bool byContent : {false, true}) {
        SCOPED_TRACE(byContent ? "by content" : "from the file");
        const ReadOutcome read = byContent ? readBytes(bytes) : readFile(path);
        if (read.failed()) {
            EXPECT_FALSE(read.error.isEmpty());
        } else {
            EXPECT_EQ(read.image.size(), headerSize(bytes));
        }
    }
}

TEST(BrokenFiles, OfTheModulesSuiteGiveAnImageOrAnError) {
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR)) {
        if (entry.path().extension() != ".img") continue;
        SCOPED_TRACE(entry.path().filename().string());
        expectImageOrError(entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST(BrokenFiles, CutCopiesGiveAnImageOrAnError) {
    for (const std::string &source : testsupport::sampleAndWildFiles()) {
        const std::vector<uint8_t> whole = fileBytes(source);
        // Inside the header words, just after them, inside an extended header, and in the data.
        for (const std::size_t length : {std::size_t{1}, std::size_t{10}, std::size_t{16},
                                         std::size_t{23}, whole.size() / 2, whole.size() - 1}) {
            if (length >= whole.size()) continue;
            SCOPED_TRACE(source + " cut to " + std::to_string(length) + " bytes");
            const std::string cut = scratchPath("cut.img");
            writeFile(cut, std::span(whole).first(length));
            expectImageOrError(cut);
        }
    }
}

// A file that ends inside its data shows the rows its data holds, as gemimg writes them, and
// the rest in the darkest colour, and says where the data runs out.
TEST(BrokenFiles, ATruncatedFileShowsTheRowsItHolds) {
    std::vector<std::string> sources = {std::string(GEMIMG_SAMPLES_DIR) + "/planar16.img",
                                        std::string(GEMIMG_SAMPLES_DIR) + "/mono.img",
                                        std::string(GEMIMG_SAMPLES_DIR) + "/rgb24.img"};
    for (const char *name : {"grafprog.img", "st-guide.img"})
        if (fs::exists(fs::path(GEMIMG_WILD_DIR) / name))
            sources.push_back((fs::path(GEMIMG_WILD_DIR) / name).string());
    for (const std::string &source : sources) {
        SCOPED_TRACE(source);
        const std::vector<uint8_t> whole = fileBytes(source);
        const std::string cut = scratchPath("truncated-" + fs::path(source).filename().string());
        writeFile(cut, std::span(whole).first(whole.size() * 2 / 3));

        const std::optional<Reference> reference = gemimgReference(cut);
        ASSERT_TRUE(reference);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(reference->warnings, found, std::regex(R"(in row (\d+) of)")))
            << reference->warnings;
        const uint32_t firstMissing = static_cast<uint32_t>(std::stoul(found[1])) - 1;

        const ReadOutcome read = readFile(cut);
        ASSERT_FALSE(read.failed()) << read.error.toStdString();
        EXPECT_EQ(differenceFrom(reference->png, read.image, firstMissing), "");
        EXPECT_TRUE(read.warnings.join(' ').contains(
            QStringLiteral("runs out in row %1 of").arg(firstMissing + 1)))
            << read.warnings.join('\n').toStdString();
        QRgb darkest = read.image.pixel(0, static_cast<int>(firstMissing));
        for (int y = static_cast<int>(firstMissing); y < read.image.height(); ++y)
            for (int x = 0; x < read.image.width(); ++x)
                ASSERT_EQ(read.image.pixel(x, y), darkest) << x << "," << y;
        for (int y = 0; y < static_cast<int>(firstMissing); ++y)
            for (int x = 0; x < read.image.width(); ++x)
                ASSERT_GE(qGray(read.image.pixel(x, y)), qGray(darkest)) << x << "," << y;
    }
}

// 12 planes: the module's picture would be a mix of planes, shown as noise.
TEST(BrokenFiles, APlaneCountTheModuleMixesIsRefusedSayingWhy) {
    std::vector<uint8_t> bytes = fileBytes(std::string(GEMIMG_SAMPLES_DIR) + "/planar16.img");
    bytes[4] = 0;
    bytes[5] = 12;
    const std::string path = scratchPath("twelve-planes.img");
    writeFile(path, bytes);
    const ReadOutcome read = readFile(path);
    EXPECT_TRUE(read.failed());
    EXPECT_TRUE(read.warnings.join(' ').contains("cannot be shown faithfully: 12 planes"))
        << read.warnings.join('\n').toStdString();
}

// The first bytes of disk images, which are named .img as well.
std::vector<std::pair<std::string, std::vector<uint8_t>>> diskImages() {
    using testsupport::DiskImage;
    return testsupport::diskImageStarts({DiskImage::FatBootSector, DiskImage::MasterBootRecord,
                                         DiskImage::Iso9660, DiskImage::Zeros});
}

TEST(DiskImages, NamedImgAreNotReadAsGemImages) {
    for (const auto &[what, bytes] : diskImages()) {
        SCOPED_TRACE(what);
        const std::string path = scratchPath("disk.img");
        writeFile(path, bytes);
        EXPECT_EQ(QImageReader::imageFormat(QString::fromStdString(path)), QByteArray());
        QImageReader reader(QString::fromStdString(path));
        EXPECT_FALSE(reader.canRead());
        const ReadOutcome read = readFile(path);
        EXPECT_TRUE(read.failed());
        EXPECT_EQ(read.error, QStringLiteral("Unsupported image format"));
        EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    }
}

// The name only hints: a PNG named .img is read as the PNG it is.
TEST(DiskImages, AndOtherPicturesNamedImgAreLeftToTheirReaders) {
    const std::optional<Reference> reference =
        gemimgReference(std::string(GEMIMG_SAMPLES_DIR) + "/mono.img");
    ASSERT_TRUE(reference);
    const std::string path = scratchPath("png-named.img");
    const tooltest::RunResult converted = tooltest::runCommand(
        {"convert", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img", path, "--format", "png"});
    ASSERT_TRUE(converted.exited && converted.status == 0) << converted.describe();
    const ReadOutcome read = readFile(path);
    ASSERT_FALSE(read.failed()) << read.error.toStdString();
    EXPECT_EQ(read.format, "png");
    EXPECT_EQ(differenceFrom(reference->png, read.image), "");
}

// A fresh process reading with the plug-in, with GEMIMG_MODULE naming a file that is not there.
TEST(MissingModule, GivesAnErrorAndSaysWhichModule) {
    tooltest::RunOptions options;
    options.environment = {{"QT_PLUGIN_PATH", GEMIMG_QT_PLUGIN_FOLDER},
                           {"GEMIMG_MODULE", "/nonexistent/gemfilter.so"}};
    const tooltest::RunResult run = tooltest::runCommand(
        {"--read", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img"}, options, GEMIMG_TEST_PROGRAM);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_EQ(run.output, "error: Unable to read image data\n");
    EXPECT_NE(run.errors.find("cannot load module '/nonexistent/gemfilter.so': "),
              std::string::npos)
        << run.errors;
}

} // namespace
} // namespace gemimg::qttest
