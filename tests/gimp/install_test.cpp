// Installed under a prefix, the plug-in lies in GIMP's plug-in folder of that prefix and finds
// the libgemimg and the module installed with it.
#include "gimp_batch.h"

#include "support/expected_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::gimptest {
namespace {
namespace fs = std::filesystem;

class GimpInstall : public GimpTest {};

TEST_F(GimpInstall, TheInstalledPlugInOpensFilesWithTheInstalledModule) {
    const fs::path prefix = fs::path(hosttest::scratchFolder("gimp-install")) / "prefix";
    const tooltest::RunResult installed = tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix.string()}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    const fs::path plugIn = prefix / GEMIMG_GIMP_PLUGIN_INSTALL_DIR / "file-gem";
    ASSERT_TRUE(fs::is_regular_file(plugIn)) << plugIn;

    const std::string sample = GEMIMG_SAMPLES_DIR "/planar16.img";
    const tooltest::RunResult run =
        runGimp({loadCommand("installed", sample)}, plugIn.parent_path().parent_path().string(),
                {{"GEMIMG_MODULE", std::nullopt}});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    const std::optional<LoadedImage> image = loadedImage(run, "installed");
    ASSERT_TRUE(image) << printed(run);
    EXPECT_EQ(image->layerWidth, 100);
    EXPECT_EQ(image->colormapBytes, 3 * 16);
}

} // namespace
} // namespace gemimg::gimptest
