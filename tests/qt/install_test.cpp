// Installed under any prefix, the plug-in lies where that prefix's Qt looks for image formats,
// and a Qt application told of the folder (QT_PLUGIN_PATH) reads GEM files through it, the
// plug-in finding the module installed beside it with nothing named.
#include "qt_reading.h"
#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::qttest {
namespace {
namespace fs = std::filesystem;

TEST(Install, UnderAnyPrefixIsFoundByQtAndFindsTheModule) {
    const std::string prefix = scratchPath("prefix");
    const tooltest::RunResult installed = tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0)
        << installed.describe() << installed.output;
    const fs::path folder = fs::path(prefix) / GEMIMG_QT_PLUGIN_INSTALL_DIR;
    ASSERT_TRUE(fs::is_regular_file(folder / "gemimg.so")) << folder;

    tooltest::RunOptions installedOnly;
    installedOnly.environment = {{"GEMIMG_MODULE", std::nullopt},
                                 {"QT_PLUGIN_PATH", folder.parent_path().string()}};
    const tooltest::RunResult run =
        tooltest::runCommand({"--read", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img"},
                             installedOnly, GEMIMG_TEST_PROGRAM);
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe() << run.output;
    EXPECT_EQ(run.output, "read 150 x 96\n");
}

} // namespace
} // namespace gemimg::qttest
