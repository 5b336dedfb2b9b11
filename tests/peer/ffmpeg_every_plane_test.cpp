// Every plane, against FFmpeg's GEM decoder: the real files it reads and files written here for
// each plane count from 2 to 8 (with and without an XIMG palette, widths that are no multiple of
// 8 or 16, scan-line runs) and for each kind of chunky pixels convert with the gemimg command,
// which asks the module for every plane, to PNGs whose RGB pixels are FFmpeg's rgb24 output.
// Files FFmpeg does not read are left out (15- and 32-bit chunky pixels); where FFmpeg's colours
// are not what the files' authors saw (value 3 of a 2-plane file without a palette), the command
// is held to its own rule. Where FFmpeg's rows of chunky pixels are not ours (24-bit rows after an
// XIMG marker it pads to 16 pixels, those without the marker it does not pad at all), it is
// compared on row 0 alone, and the picture is held to fit the file exactly instead.
#include "ffmpeg_test.h"
#include "our_decoders.h"
#include "programs.h"

#include "support/gem_writer.h"
#include "support/image_files.h"

#include <gemimg/testhost/memory_file.h>
#include <gemimg/testhost/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    bool palette; // an XIMG header: a palette of every value up to 8 planes, else the marker alone
};

std::string nameOf(const WrittenCase &c) {
    return std::to_string(c.planes) + " planes, width " + std::to_string(c.width) +
           (c.palette ? (c.planes <= 8 ? ", XIMG palette" : ", XIMG marker") : "");
}

// The pixel values of the coded rows of writtenFile(): many values, the same on every machine.
std::vector<std::vector<uint32_t>> writtenPixels(const WrittenCase &c) {
    std::mt19937 random(c.planes * 131u + c.width);
    const uint64_t values = c.planes >= 32 ? (uint64_t{1} << 32) : (uint64_t{1} << c.planes);
    std::vector<std::vector<uint32_t>> rows;
    for (uint32_t y = 0; y < 7; ++y) {
        std::vector<uint32_t> pixels(c.width);
        for (uint32_t x = 0; x < c.width; ++x)
            pixels[x] =
                static_cast<uint32_t>((c.planes <= 8 ? (x * 7 + y * 3) : random()) % values);
        rows.push_back(std::move(pixels));
    }
    return rows;
}

// The coded rows that writtenFile() delivers as rows 2 to 4 of its picture.
constexpr uint32_t kRepeatedRow = 2;
constexpr uint8_t kRepeats = 3;

// Seven coded rows of writtenPixels(), one of them delivered three times by a scan-line run.
std::vector<uint8_t> writtenFile(const WrittenCase &c) {
    GemImage image;
    image.header.planes = c.planes;
    image.header.width = c.width;
    image.header.height = 9;
    image.header.patternLength = 2;
    if (c.palette) {
        image.header.fillerWords = ximgWords(c.planes <= 8 ? std::size_t{1} << c.planes : 0);
        image.header.headerWords = static_cast<uint16_t>(8 + image.header.fillerWords.size());
    }
    const std::vector<std::vector<uint32_t>> pixels = writtenPixels(c);
    for (uint32_t y = 0; y < pixels.size(); ++y) {
        CodedRow row = everyPlaneScanLine(image.header, pixels[y]);
        if (y == kRepeatedRow) row.repeat = kRepeats;
        image.rows.push_back(std::move(row));
    }
    return encodeEveryPlaneFile(image);
}

uint16_t headerWord(const std::vector<uint8_t> &bytes, std::size_t index) {
    return static_cast<uint16_t>(bytes.at(2 * index) << 8 | bytes.at(2 * index + 1));
}

bool hasXimgMarker(const std::vector<uint8_t> &bytes) {
    return headerWord(bytes, 1) >= 10 && bytes.size() >= 20 &&
           std::string(bytes.begin() + 16, bytes.begin() + 20) == "XIMG";
}

// Whether FFmpeg reads the file's rows as the command does. Plane rows it reads alike. A row of
// chunky pixels holds the width rounded up to a multiple of 8 pixels; FFmpeg reads rows of the
// width itself without the XIMG marker, and after it rows of 16-pixel groups for 24-bit pixels
// (8-pixel groups for others). Where the two differ, its rows from row 1 on start pixels early or
// late, and its last rows run past the data (a 120-pixel-wide file of 24-bit pixels comes out
// with its last sixteenth black).
bool ffmpegReadsOurRows(const std::vector<uint8_t> &bytes) {
    const uint16_t planes = headerWord(bytes, 2);
    const uint32_t width = headerWord(bytes, 6);
    if (planes <= 8) return true;
    const uint32_t ours = (width + 7) / 8 * 8;
    const uint32_t theirs = !hasXimgMarker(bytes) ? width
                            : planes == 24        ? (width + 15) / 16 * 16
                                                  : ours;
    return theirs == ours;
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

    // The module's decode of the file, with every plane as the command asks for it, takes the
    // picture's rows from the data and ends exactly where the file does.
    void expectToFitTheFile(const std::vector<uint8_t> &bytes) {
        gemimg::testhost::MemoryFile file(bytes);
        gemimg::testhost::StreamOptions options;
        options.everyPlaneAnswer = 1;
        options.recordCalls = false;
        gemimg::testhost::Stream stream(module(), file, nullptr, options);
        ASSERT_EQ(stream.open().status, VwOk);
        stream.section();
        stream.readAll();
        EXPECT_TRUE(stream.imageDone());
        EXPECT_EQ(stream.rowsDelivered(), headerWord(bytes, 7));
        EXPECT_EQ(stream.save().position, bytes.size()) << "the data ends elsewhere";
    }

    // Compares where FFmpeg reads the file, the whole picture or, where FFmpeg's rows are not
    // ours, row 0 alone and the file held to fit the picture; returns whether FFmpeg read it.
    bool expectFfmpegsPixels(const std::string &path, bool twoPlanesOwnBlack = false) {
        const std::optional<std::vector<uint8_t>> theirs = ffmpegRgb(path);
        if (!theirs) return false;
        const Converted ours = convertToPng(path);
        EXPECT_EQ(ours.errors.find("planes"), std::string::npos) << ours.errors;
        EXPECT_EQ(ours.rgb.size(), theirs->size());
        if (ours.rgb.size() != theirs->size()) return true;
        const std::vector<uint8_t> bytes = readFileBytes(path);
        std::size_t compared = theirs->size();
        if (!ffmpegReadsOurRows(bytes)) {
            compared = std::min<std::size_t>(compared, std::size_t{ours.png.width} * 3);
            expectToFitTheFile(bytes);
        }
        for (std::size_t i = 0; i < compared; i += 3) {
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
        const uint16_t planes = headerWord(bytes, 2);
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
    // without the XIMG marker FFmpeg reads width * bytes a row and no more, so it is compared at
    // widths of whole groups. After the marker it reads 24-bit rows of whole groups of 16.
    for (const uint16_t planes : {15, 16, 24, 32})
        for (const uint16_t width : {8, 16, 40})
            cases.push_back({planes, width, false});
    for (const uint16_t planes : {16, 24})
        for (const uint16_t width : {8, 16, 40})
            cases.push_back({planes, width, true});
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
          "8 planes, width 37, XIMG palette", "16 planes, width 40", "24 planes, width 16",
          "16 planes, width 40, XIMG marker", "24 planes, width 40, XIMG marker"})
        EXPECT_NE(std::find(readByFfmpeg.begin(), readByFfmpeg.end(), expected), readByFfmpeg.end())
            << expected << " was not compared";
}

// 24-bit rows of a width that is no multiple of 16, after an XIMG marker: each row holds 15
// groups of 8 pixels, 360 bytes, and the picture's rows end where the file does. FFmpeg reads
// rows of 16 groups there; the command's picture is the pixels written.
TEST_F(FfmpegEveryPlane, TwentyFourBitRowsOfWholeGroupsOf8PixelsAfterAnXimgMarker) {
    const WrittenCase c{24, 120, true};
    const std::vector<uint8_t> bytes = writtenFile(c);
    ASSERT_FALSE(ffmpegReadsOurRows(bytes));
    const std::string path = scratchFile(".img", bytes);
    EXPECT_TRUE(expectFfmpegsPixels(path)) << "FFmpeg did not read it";

    const std::vector<std::vector<uint32_t>> coded = writtenPixels(c);
    std::vector<uint8_t> expected;
    for (uint32_t y = 0; y < coded.size(); ++y)
        for (uint32_t pass = 0; pass < (y == kRepeatedRow ? kRepeats : 1u); ++pass)
            for (const uint32_t pixel : coded[y])
                expected.insert(expected.end(),
                                {static_cast<uint8_t>(pixel >> 16),
                                 static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)});
    const Converted ours = convertToPng(path);
    EXPECT_EQ(ours.png.width, c.width);
    EXPECT_EQ(ours.png.height, 9u);
    EXPECT_EQ(firstDifferentRow(ours.rgb, expected, std::size_t{c.width} * 3), -1)
        << "the first row that is not the pixels written";
}

} // namespace
