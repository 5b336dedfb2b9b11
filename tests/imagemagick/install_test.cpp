// Installed under a prefix, the coder lies in ImageMagick's coder folder of that prefix with its
// libtool files, and finds the libgemimg and the module installed with it.
#include "magick_programs.h"

#include "support/expected_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::magicktest {
namespace {
namespace fs = std::filesystem;

class MagickInstall : public MagickTest {};

TEST_F(MagickInstall, TheInstalledCoderReadsFilesWithTheInstalledModule) {
    const fs::path prefix = fs::path(hosttest::scratchFolder("magick-install")) / "prefix";
    const tooltest::RunResult installed = tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix.string()}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    const fs::path coders = prefix / GEMIMG_MAGICK_CODER_INSTALL_DIR;
    for (const char *file : {"gem.so", "gem.la", "img.la", "ximg.la"})
        EXPECT_TRUE(fs::is_regular_file(coders / file)) << file;

    const std::string sample = GEMIMG_SAMPLES_DIR "/rgb24.img";
    const std::string png = scratch("installed.png");
    const tooltest::RunResult run = runMagick(Program::Convert, {sample, "png:" + png},
                                              coders.string(), {{"GEMIMG_MODULE", std::nullopt}});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(sample);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(tooltest::readPng(png).colours == converted->colours);
}

} // namespace
} // namespace gemimg::magicktest
