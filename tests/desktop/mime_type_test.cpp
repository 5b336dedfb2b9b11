// The MIME type the desktop gives a file, by content and by name, from the installed package
// compiled into a data folder over the shared database: GEM files are image/x-gem whether named
// .img, .IMG or .ximg; disk images named .img stay application/x-raw-disk-image; and the name
// .ximg alone says image/x-gem.
#include "desktop_environment.h"
#include "support/disk_images.h"
#include "support/gem_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace gemimg::desktoptest {
namespace {
namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string placed(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = environment().scratch + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string gioAttribute(const std::string &path, const std::string &attribute) {
    const tooltest::RunResult run = runDesktop({"gio", "info", "-a", attribute, path});
    const std::string key = attribute + ": ";
    const std::size_t at = run.output.find(key);
    if (at == std::string::npos) return "(" + run.describe() + ")";
    const std::size_t start = at + key.size();
    return run.output.substr(start, run.output.find('\n', start) - start);
}

// What each of the desktop's ways of asking says of the file: GIO from its content and name,
// and xdg-mime as it asks where no desktop is named (File::MimeInfo) and under GNOME (GIO).
struct Answers {
    std::string gio;
    std::string xdgMime;
    std::string xdgMimeGnome;
};

Answers answersFor(const std::string &path) {
    return {gioAttribute(path, "standard::content-type"),
            runDesktop({"xdg-mime", "query", "filetype", path}).output,
            runDesktop({"xdg-mime", "query", "filetype", path}, "GNOME").output};
}

void expectEvery(const Answers &answers, const std::string &type) {
    EXPECT_EQ(answers.gio, type);
    EXPECT_EQ(answers.xdgMime, type);
    EXPECT_EQ(answers.xdgMimeGnome, type);
}

class MimeType : public DesktopTest {};

TEST_F(MimeType, OfEveryGemFileIsImageXGemUnderEachOfItsNames) {
    for (const std::string &file : testsupport::sampleAndWildFiles()) {
        const std::vector<uint8_t> bytes = bytesOf(file);
        for (const char *name : {"picture.img", "PICTURE.IMG", "picture.ximg"}) {
            SCOPED_TRACE(file + " as " + name);
            expectEvery(answersFor(placed(name, bytes)), "image/x-gem");
        }
    }
}

TEST_F(MimeType, OfTheNameXimgAloneIsImageXGem) {
    const std::string path = placed("not-a-picture.ximg", std::vector<uint8_t>(100, 0x42));
    EXPECT_EQ(gioAttribute(path, "standard::fast-content-type"), "image/x-gem");
}

// The first bytes of disk images, which are named .img as well.
std::vector<std::pair<std::string, std::vector<uint8_t>>> diskImages() {
    using testsupport::DiskImage;
    return testsupport::diskImageStarts({DiskImage::FatBootSector, DiskImage::MasterBootRecord,
                                         DiskImage::Iso9660, DiskImage::Zeros});
}

TEST_F(MimeType, OfADiskImageNamedImgStaysARawDiskImage) {
    for (const auto &[what, bytes] : diskImages()) {
        SCOPED_TRACE(what);
        expectEvery(answersFor(placed("disk.img", bytes)), "application/x-raw-disk-image");
    }
}

} // namespace
} // namespace gemimg::desktoptest
