// gemimg convert FILE... -d DIR: goes on past failures, sums up, lists every failure at the end,
// and shows a progress bar only on a terminal.
#include "tool_test.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class Batch : public ToolTest {
  protected:
    // Two good samples, a file that is not a GEM raster image, a missing file and a truncated
    // one, which converts with a warning.
    std::vector<std::string> mixedInputs() {
        std::vector<uint8_t> notGem(20, 0);
        std::vector<uint8_t> truncated = monoFile(16, 8, 2);
        return {samplePath("mono.img"), writeFile("in/bad.img", notGem), path("in/missing.img"),
                samplePath("rgb24.img"), writeFile("in/truncated.img", truncated)};
    }
};

TEST_F(Batch, GoesOnPastFailuresAndListsThemAfterTheSummary) {
    const std::vector<std::string> inputs = mixedInputs();
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {"-d", path("out")});
    const auto run = gemimg(arguments);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_EQ(entries(path("out")),
              (std::vector<std::string>{"mono.png", "rgb24.png", "truncated.png"}));

    const std::vector<std::string> lines = linesOf(run.errors);
    ASSERT_EQ(lines.size(), 4u) << run.errors;
    EXPECT_EQ(lines[0].rfind(
                  "gemimg: warning: " + inputs[4] + ": the image data runs out in row 3 of 8", 0),
              0u);
    EXPECT_EQ(lines[1], "gemimg: converted 3 of 5 files into '" + path("out") + "' (2 failed)");
    EXPECT_EQ(lines[2], "gemimg: failed: " + inputs[1] +
                            ": not a GEM raster image: its header length is 0 words (a GEM "
                            "raster header has at least 8)");
    EXPECT_EQ(lines[3],
              "gemimg: failed: cannot read '" + inputs[2] + "': No such file or directory");
    // No temporary file is left behind by the files that failed.
    for (const auto &entry : fs::directory_iterator(path("out")))
        EXPECT_NE(entry.path().filename().string()[0], '.');
}

TEST_F(Batch, AllGoodIsExitStatus0AndTheFormatOptionNamesTheFiles) {
    const auto run = gemimg({"convert", samplePath("planar16.img"), samplePath("indexed8.img"),
                             "--format", "ppm", "-d", path("made/here")});
    // Only the last folder is made; its parent must exist.
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    EXPECT_EQ(run.errors.rfind("gemimg: cannot make the folder '" + path("made/here") + "': ", 0),
              0u);

    const auto made = gemimg({"convert", samplePath("planar16.img"), samplePath("indexed8.img"),
                              "--format", "ppm", "-d", path("made")});
    EXPECT_TRUE(made.exited && made.status == 0) << made.describe();
    EXPECT_EQ(made.errors, "gemimg: converted 2 of 2 files into '" + path("made") + "'\n");
    EXPECT_EQ(entries(path("made")), (std::vector<std::string>{"indexed8.ppm", "planar16.ppm"}));
}

TEST_F(Batch, TwoFilesOfOneNameDoNotOverwriteEachOther) {
    const std::string first = writeFile("a/picture.img", fileContents(samplePath("mono.img")));
    const std::string second = writeFile("b/picture.IMG", fileContents(samplePath("rgb24.img")));
    const auto run = gemimg({"convert", first, second, "-d", path("out")});
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.errors.find("gemimg: failed: " + second + ": '" + path("out/picture.png") +
                              "' is already converted from '" + first + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(gemimg::tooltest::readPng(path("out/picture.png")).width, 150u);
}

TEST_F(Batch, ProgressBarOnlyOnATerminal) {
    const std::vector<std::string> arguments = {"convert", samplePath("mono.img"),
                                                samplePath("planar8.img"), "-d", path("out")};
    const auto plain = gemimg(arguments);
    ASSERT_TRUE(plain.exited && plain.status == 0) << plain.describe();
    EXPECT_EQ(plain.errors.find('\r'), std::string::npos) << plain.errors;

    gemimg::tooltest::RunOptions terminal;
    terminal.errorsToTerminal = true;
    const auto shown = gemimg(arguments, terminal);
    ASSERT_TRUE(shown.exited && shown.status == 0) << shown.describe();
    EXPECT_NE(shown.errors.find("\r\033[K[###############...............] 1/2 planar8.img"),
              std::string::npos)
        << shown.errors;
    // The bar is cleared before the warning and the summary, which read as on any stream.
    EXPECT_NE(shown.errors.find("\r\033[Kgemimg: warning: " + samplePath("planar8.img")),
              std::string::npos);
    EXPECT_NE(shown.errors.find("\r\033[Kgemimg: converted 2 of 2 files"), std::string::npos);
}

} // namespace
