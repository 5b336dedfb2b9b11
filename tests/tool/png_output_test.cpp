// PNG output beyond the samples' own: pictures of repeated rows, which the writer copies instead
// of compressing, read back as the PNM of the same file; and --png-level, which changes the
// size and never a pixel.
#include "tool_test.h"

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace gemimg::testsupport;

class PngOutput : public ToolTest {
  protected:
    // The PNG and the PPM of one file hold the same colours.
    void expectSamePixelsAsPpm(const std::string &input,
                               const std::vector<std::string> &options = {}) {
        std::vector<std::string> png = {"convert", input, path("out.png")};
        png.insert(png.end(), options.begin(), options.end());
        const auto toPng = gemimg(png);
        ASSERT_TRUE(toPng.exited && toPng.status == 0) << toPng.describe();
        const auto toPpm = gemimg({"convert", input, path("out.ppm")});
        ASSERT_TRUE(toPpm.exited && toPpm.status == 0) << toPpm.describe();
        const auto fromPng = gemimg::tooltest::readPng(path("out.png"));
        const auto fromPpm = gemimg::tooltest::readPnm(path("out.ppm"));
        ASSERT_EQ(fromPng.width, fromPpm.width);
        ASSERT_EQ(fromPng.height, fromPpm.height);
        EXPECT_TRUE(fromPng.colours == fromPpm.colours) << "the PNG's pixels differ";
    }
};

TEST_F(PngOutput, RepeatedRowsReadBackAsThePpm) {
    // Rows of a page repeating the one before: copies from the row before.
    SCOPED_TRACE("monochrome");
    expectSamePixelsAsPpm(writeFile("page.img", monoFile(4000, 3000, 3000)));

    // RGB rows longer than deflate reaches back, repeated in bands, with a change between.
    SCOPED_TRACE("24-bit");
    GemImage image;
    image.header = headerFor(Layout::Rgb24, 12000, 300, 24);
    const uint32_t rowBytes = rowBytesOf(image.header);
    for (uint32_t y = 0; y < 300; ++y) {
        std::vector<uint8_t> row(rowBytes, static_cast<uint8_t>(y / 100 * 40));
        if (y % 100 == 50) row[y] ^= 0xFF;
        image.rows.push_back(byteRow(row));
    }
    expectSamePixelsAsPpm(writeFile("bands.img", encodeFile(image)));
}

TEST_F(PngOutput, PngLevelChangesTheSizeAndNoPixel) {
    const std::string input = samplePath("planar16.img");
    std::map<std::string, uintmax_t> sizes;
    for (const char *level : {"0", "1", "6", "9"}) {
        SCOPED_TRACE(level);
        expectSamePixelsAsPpm(input, {"--png-level", level});
        sizes[level] = fs::file_size(path("out.png"));
    }
    const auto byDefault = gemimg({"convert", input, path("default.png")});
    ASSERT_TRUE(byDefault.exited && byDefault.status == 0) << byDefault.describe();
    EXPECT_EQ(fs::file_size(path("default.png")), sizes["6"]);
    EXPECT_GT(sizes["0"], sizes["1"]);
    EXPECT_GE(sizes["1"], sizes["9"]);
}

TEST_F(PngOutput, PngLevelIsALevelOfPngOutput) {
    const std::string mono = samplePath("mono.img");
    const std::vector<std::vector<std::string>> wrong = {
        {"convert", mono, path("out.png"), "--png-level", "10"},
        {"convert", mono, path("out.png"), "--png-level", "x"},
        {"convert", mono, path("out.png"), "--png-level=-1"},
        {"convert", mono, path("out.pbm"), "--png-level", "3"},
        {"convert", mono, "-d", path("out"), "-f", "ppm", "--png-level", "3"},
        {"info", mono, "--png-level", "3"},
    };
    for (const auto &arguments : wrong) {
        const auto run = gemimg(arguments);
        EXPECT_TRUE(run.exited && run.status == 2) << arguments.back() << ": " << run.describe();
        EXPECT_NE(
            run.errors.find(arguments.front() == "info" ? "info writes no files" : "--png-level"),
            std::string::npos)
            << run.errors;
    }
    EXPECT_TRUE(entries().empty());
}

} // namespace
