// Every plane, against FFmpeg's GEM decoder: the real files it reads and files written here for
// each plane count from 2 to 8 (with and without an XIMG palette, widths that are no multiple of
// 8 or 16, scan-line runs) and for each kind of chunky pixels convert with the gemimg command,
// which asks the module for every plane, to PNGs whose RGB pixels are FFmpeg's rgb24 output.
// Files FFmpeg does not read are left out (15- and 32-bit chunky pixels); where FFmpeg's colours
// are not what the files' authors saw (value 3 of a 2-plane file without a palette), the command
// is held to its own rule.
#include "ffmpeg_test.h"
#include "our_decoders.h"
#include "programs.h"

#include "support/gem_writer.h"
#include "support/image_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gemimg::peer;
using namespace gemimg::testsupport;
using gemimg::tooltest::Colour;

// FFmpeg's rgb24 picture of a file, or nothing where it does not read it.
std::optional<std::vector<uint8_t>> ffmpegRgb(const std::string &path) {
    const ProgramRun run = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "gem_pipe", "-i",
                                       path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!run.succeeded() || run.output.empty()) return std::nullopt;
    return run.output;
}

struct Converted {
    gemimg::tooltest::ReadImage png;
    std::vector<uint8_t> rgb;
    std::string errors;
};

Converted convertToPng(const std::string &path) {
    const auto command = gemimgCommand();
    const std::string out = scratchPath(".png");
    const ProgramRun run =
        runProgram({*command, "convert", "--module", moduleUnderTestPath(), path, out});
    if (!run.succeeded()) throw std::runtime_error(run.describe("gemimg convert"));
    Converted converted{gemimg::tooltest::readPng(out), {}, run.errors};
    for (const Colour &c : converted.png.colours)
        converted.rgb.insert(converted.rgb.end(), c.begin(), c.end());
    std::error_code ignored;
    fs::remove(out, ignored);
    return converted;
}

std::vector<uint16_t> ximgWords(std::size_t entries) {
    const uint16_t levels[] = {0, 1, 4, 5, 6, 500, 999, 1000, 250, 750};
    std::vector<uint16_t> words = {0x5849, 0x4D47, 0};
    for (std::size_t i = 0; i < entries; ++i)
        words.insert(words.end(), {levels[i % 10], levels[(i + 3) % 10], levels[(i * 7 + 1) % 10]});
    return words;
}

struct WrittenCase {
    uint16_t planes;
    uint16_t width;
    bool palette;
};

std::string nameOf(const WrittenCase &c) {
    return std::to_string(c.planes) + " planes, width " + std::to_string(c.width) +
           (c.palette ? ", XIMG palette" : "");
}

// Rows whose pixels take many values, some delivered more than once by a scan-line run.
std::vector<uint8_t> writtenFile(const WrittenCase &c) {
    GemImage image;
    image.header.planes = c.planes;
    image.header.width = c.width;
    image.header.height = 9;
    image.header.patternLength = 2;
    if (c.palette) {
        image.header.fillerWords = ximgWords(std::size_t{1} << c.planes);
        image.header.headerWords = static_cast<uint16_t>(8 + image.header.fillerWords.size());
    }
    std::mt19937 random(c.planes * 131u + c.width);
    const uint64_t values = c.planes >= 32 ? (uint64_t{1} << 32) : (uint64_t{1} << c.planes);
    for (uint32_t y = 0; y < 7; ++y) {
        std::vector<uint32_t> pixels(c.width);
        for (uint32_t x = 0; x < c.width; ++x)
            pixels[x] =
                static_cast<uint32_t>((c.planes <= 8 ? (x * 7 + y * 3) : random()) % values);
        CodedRow row = everyPlaneScanLine(image.header, pixels);
        if (y == 2) row.repeat = 3; // rows 2 to 4 of the picture
        image.rows.push_back(std::move(row));
    }
    return encodeEveryPlaneFile(image);
}

// An XIMG header that ends before its first palette entry.
bool ximgWithoutEntries(const std::vector<uint8_t> &bytes) {
    const unsigned headerWords = bytes.at(2) << 8 | bytes.at(3);
    return bytes.size() >= 20 && std::string(bytes.begin() + 16, bytes.begin() + 20) == "XIMG" &&
           headerWords < 14;
}

class FfmpegEveryPlane : public FfmpegTest {
  protected:
    void SetUp() override {
        FfmpegTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!gemimgCommand()) GTEST_SKIP() << "this build has no gemimg command";
    }

    // Compares where FFmpeg reads the file; returns whether it did.
    bool expectFfmpegsPixels(const std::string &path, bool twoPlanesOwnBlack = false) {
        const std::optional<std::vector<uint8_t>> theirs = ffmpegRgb(path);
        if (!theirs) return false;
        const Converted ours = convertToPng(path);
        EXPECT_EQ(ours.errors.find("planes"), std::string::npos) << ours.errors;
        EXPECT_EQ(ours.rgb.size(), theirs->size());
        if (ours.rgb.size() != theirs->size()) return true;
        for (std::size_t i = 0; i < theirs->size(); i += 3) {
            const Colour mine{ours.rgb[i], ours.rgb[i + 1], ours.rgb[i + 2]};
            const Colour ffmpeg{(*theirs)[i], (*theirs)[i + 1], (*theirs)[i + 2]};
            // FFmpeg paints value 3 of a 2-plane file yellow; the screens such files come from
            // showed it black.
            if (twoPlanesOwnBlack && ffmpeg == Colour{255, 255, 0}) {
                EXPECT_EQ(mine, (Colour{0, 0, 0})) << "pixel " << i / 3;
                continue;
            }
            if (mine != ffmpeg) {
                ADD_FAILURE() << "pixel " << i / 3 << " (row " << i / 3 / ours.png.width
                              << ") differs from FFmpeg's";
                break;
            }
        }
        return true;
    }
};

TEST_F(FfmpegEveryPlane, RealFilesOfEveryPlaneCount) {
    if (!fs::is_directory(GEMIMG_WILD_DIR)) GTEST_SKIP() << "../shared/wild is absent";
    unsigned compared = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(GEMIMG_WILD_DIR)) {
        if (entry.path().extension() != ".img") continue;
        const std::vector<uint8_t> bytes = readFileBytes(entry.path().string());
        const uint16_t planes = static_cast<uint16_t>(bytes.at(4) << 8 | bytes.at(5));
        if (planes == 1 || planes == 4) continue; // the palette test has those
        SCOPED_TRACE(entry.path().filename().string());
        if (planes <= 8 && ximgWithoutEntries(bytes)) {
            // FFmpeg colours such a file from bytes past its header, which are no palette; the
            // command gives it the default colours of its planes, and says why.
            const Converted ours = convertToPng(entry.path().string());
            EXPECT_NE(ours.errors.find("holds 0 of the"), std::string::npos) << ours.errors;
            continue;
        }
        if (expectFfmpegsPixels(entry.path().string())) ++compared;
    }
    EXPECT_GT(compared, 0u);
}

TEST_F(FfmpegEveryPlane, WrittenFilesOfEachPlaneCountAndKindOfChunkyPixels) {
    std::vector<WrittenCase> cases;
    for (const uint16_t planes : {2, 3, 5, 6, 7, 8})
        for (const uint16_t width : {13, 16, 37})
            for (const bool palette : {false, true})
                cases.push_back({planes, width, palette});
    // Chunky rows hold whole groups of 8 pixels, as 8 plane rows of (width + 7) / 8 bytes would;
    // FFmpeg reads width * bytes a row and no more, so it is compared at widths of whole groups.
    for (const uint16_t planes : {15, 16, 24, 32})
        for (const uint16_t width : {8, 16, 40})
            cases.push_back({planes, width, false});
    std::vector<std::string> readByFfmpeg;
    for (const WrittenCase &c : cases) {
        SCOPED_TRACE(nameOf(c));
        const std::string path = scratchFile(".img", writtenFile(c));
        if (expectFfmpegsPixels(path, c.planes == 2 && !c.palette))
            readByFfmpeg.push_back(nameOf(c));
    }
    // FFmpeg reads the plane counts it has colours for, and 16- and 24-bit chunky pixels (not
    // yet 15 or 32).
    for (const char *expected :
         {"2 planes, width 13", "3 planes, width 37", "8 planes, width 13",
          "8 planes, width 37, XIMG palette", "16 planes, width 40", "24 planes, width 16"})
        EXPECT_NE(std::find(readByFfmpeg.begin(), readByFfmpeg.end(), expected), readByFfmpeg.end())
            << expected << " was not compared";
}

} // namespace
