// The colours of files with their own XIMG palette, against FFmpeg's GEM decoder: every
// monochrome file and every 4-plane file with a palette of its own, real or written here,
// converts with the gemimg command to a PNG whose RGB pixels are FFmpeg's rgb24 output.
// (4-plane files without a palette are left out: FFmpeg paints those in default colours of its
// own.) Where FFmpeg is known to be wrong, colour words above 1000, the command is held to its
// own rule instead.
#include "ffmpeg_test.h"
#include "our_decoders.h"
#include "programs.h"

#include "support/gem_writer.h"
#include "support/image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gemimg::peer;
using namespace gemimg::testsupport;
using gemimg::tooltest::Colour;

// FFmpeg's picture of a GEM file: rows of width red, green, blue bytes.
std::vector<uint8_t> ffmpegRgb(const std::string &path) {
    const ProgramRun run = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "gem_pipe", "-i",
                                       path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!run.succeeded()) throw std::runtime_error(run.describe("ffmpeg"));
    return run.output;
}

// The command's PNG of the file (and its messages), read back as RGB bytes.
struct Converted {
    gemimg::tooltest::ReadImage png;
    std::vector<uint8_t> rgb;
    std::string errors;
};

Converted convertToPng(const std::string &path, const std::vector<std::string> &options = {}) {
    const auto command = gemimgCommand();
    if (!command) throw std::runtime_error("this build has no gemimg command");
    const std::string out = scratchPath(".png");
    std::vector<std::string> argv = {*command, "convert", "--module", moduleUnderTestPath(),
                                     path,     out};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProgramRun run = runProgram(argv);
    if (!run.succeeded()) throw std::runtime_error(run.describe("gemimg convert"));
    const gemimg::tooltest::ReadImage png = gemimg::tooltest::readPng(out);
    Converted converted{png, {}, run.errors};
    for (const Colour &c : png.colours)
        converted.rgb.insert(converted.rgb.end(), c.begin(), c.end());
    std::error_code ignored;
    fs::remove(out, ignored);
    return converted;
}

uint16_t wordAt(const std::vector<uint8_t> &bytes, std::size_t index) {
    return static_cast<uint16_t>(bytes.at(2 * index) << 8 | bytes.at(2 * index + 1));
}

bool hasXimgPalette(const std::vector<uint8_t> &bytes) {
    return wordAt(bytes, 1) >= 11 && bytes.size() >= 22 && bytes[16] == 'X' && bytes[17] == 'I' &&
           bytes[18] == 'M' && bytes[19] == 'G' && wordAt(bytes, 10) == 0;
}

// An XIMG extension: marker, colour model 0 (RGB), then the entries.
std::vector<uint16_t> ximgWords(const std::vector<std::array<uint16_t, 3>> &entries) {
    std::vector<uint16_t> words = {0x5849, 0x4D47, 0};
    for (const auto &e : entries)
        words.insert(words.end(), e.begin(), e.end());
    return words;
}

// A small file of the given planes (1 or 4) whose pixels take every value the planes can hold,
// with the extension words after its 8 header words.
std::vector<uint8_t> paletteFile(uint16_t planes, const std::vector<uint16_t> &extension) {
    GemImage image;
    image.header = headerFor(planes == 1 ? Layout::Mono : Layout::Planar16, 19, 5, planes);
    image.header.fillerWords = extension;
    image.header.headerWords = static_cast<uint16_t>(8 + extension.size());
    for (uint32_t y = 0; y < image.header.height; ++y) {
        if (planes == 1) {
            // Stripes of both bits, shifted each row.
            std::vector<uint8_t> bytes = {static_cast<uint8_t>(0xF0 >> y), 0x5A,
                                          static_cast<uint8_t>(0x0F << y)};
            image.rows.push_back(byteRow(bytes));
        } else {
            std::vector<uint8_t> values(19);
            for (std::size_t x = 0; x < values.size(); ++x)
                values[x] = static_cast<uint8_t>((x + 3 * y) % 16);
            const auto rows = planarScanLine(image.header, values);
            image.rows.insert(image.rows.end(), rows.begin(), rows.end());
        }
    }
    return encodeFile(image);
}

// Palettes whose words are the levels where rounding decides: 0, 1, 4, 5, 6, 500, 999, 1000.
std::vector<std::array<uint16_t, 3>> testPalette(std::size_t entries) {
    const uint16_t levels[] = {0, 1, 4, 5, 6, 500, 999, 1000};
    std::vector<std::array<uint16_t, 3>> palette;
    for (std::size_t i = 0; i < entries; ++i)
        palette.push_back({levels[i % 8], levels[(i + 3) % 8], levels[(i * 5 + 1) % 8]});
    return palette;
}

class FfmpegColours : public FfmpegTest {
  protected:
    void SetUp() override {
        FfmpegTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!gemimgCommand()) GTEST_SKIP() << "this build has no gemimg command";
    }

    void expectFfmpegsPixels(const std::string &path) {
        const std::vector<uint8_t> theirs = ffmpegRgb(path);
        const Converted ours = convertToPng(path);
        ASSERT_EQ(ours.rgb.size(), theirs.size());
        EXPECT_EQ(firstDifferentRow(ours.rgb, theirs, std::size_t{ours.png.width} * 3), -1);
        EXPECT_EQ(ours.errors.find("palette"), std::string::npos) << ours.errors;
    }
};

TEST_F(FfmpegColours, RealMonochromeAndFourPlanePaletteFiles) {
    if (!fs::is_directory(GEMIMG_WILD_DIR)) GTEST_SKIP() << "../shared/wild is absent";
    unsigned compared = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(GEMIMG_WILD_DIR)) {
        if (entry.path().extension() != ".img") continue;
        const std::vector<uint8_t> bytes = readFileBytes(entry.path().string());
        const uint16_t planes = wordAt(bytes, 2);
        if (planes != 1 && !(planes == 4 && hasXimgPalette(bytes))) continue;
        SCOPED_TRACE(entry.path().filename().string());
        expectFfmpegsPixels(entry.path().string());
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

TEST_F(FfmpegColours, WrittenPaletteFilesRoundEveryLevelAsFfmpegDoes) {
    for (const uint16_t planes : {1, 4}) {
        SCOPED_TRACE(std::to_string(planes) + " planes");
        const std::size_t entries = std::size_t{1} << planes;
        const std::string path =
            scratchFile(".img", paletteFile(planes, ximgWords(testPalette(entries))));
        expectFfmpegsPixels(path);
        // Reversed, so that every level lands on another plane value.
        auto reversed = testPalette(entries);
        std::reverse(reversed.begin(), reversed.end());
        expectFfmpegsPixels(scratchFile(".img", paletteFile(planes, ximgWords(reversed))));
    }
}

TEST_F(FfmpegColours, WordsAbove1000AreTakenAs1000) {
    // FFmpeg keeps only the low 8 bits of value * 255 / 1000 (1500 becomes 127): a fault of its
    // own. The command takes such words as full intensity.
    auto palette = testPalette(16);
    palette[15] = {1500, 1001, 65535}; // file value 15 is delivered index 0
    palette[0] = {1000, 2000, 0};      // file value 0 is delivered index 15
    const std::string path = scratchFile(".img", paletteFile(4, ximgWords(palette)));
    const Converted ours = convertToPng(path);
    ASSERT_EQ(ours.png.palette.size(), 16u);
    EXPECT_EQ(ours.png.palette[0], (Colour{255, 255, 255}));
    EXPECT_EQ(ours.png.palette[15], (Colour{255, 255, 0}));
    // The rest are as FFmpeg has them.
    const std::vector<uint8_t> theirs = ffmpegRgb(path);
    ASSERT_EQ(theirs.size(), ours.rgb.size());
    for (std::size_t i = 0; i < theirs.size(); i += 3) {
        const Colour mine{ours.rgb[i], ours.rgb[i + 1], ours.rgb[i + 2]};
        if (mine == Colour{255, 255, 255} || mine == Colour{255, 255, 0}) continue;
        EXPECT_EQ(mine, (Colour{theirs[i], theirs[i + 1], theirs[i + 2]})) << "byte " << i;
    }
}

} // namespace
