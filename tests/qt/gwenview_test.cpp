// A KDE application opens a GEM file: Gwenview (Debian's, a Qt 5 build) under Xvfb, with the
// build installed into a private prefix and only that prefix named (QT_PLUGIN_PATH and
// XDG_DATA_DIRS), shows gemimg's picture: its pixels are found, unscaled, in a screenshot.
#include "qt_reading.h"
#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace gemimg::qttest {
namespace {
namespace fs = std::filesystem;

void requireProgram(const char *name, const char *package) {
    if (tooltest::findProgram(name)) return;
    const char *ci = std::getenv("CI");
    const std::string message =
        std::string(name) + " is not installed (apt-get install " + package + ")";
    if (ci != nullptr && *ci != '\0') GTEST_FAIL() << message;
    GTEST_SKIP() << message;
}

// Where the picture's top left corner lies in the screenshot, every pixel matching.
bool showsPicture(const tooltest::ReadImage &screen, const tooltest::ReadImage &picture) {
    if (screen.width < picture.width || screen.height < picture.height) return false;
    for (uint32_t top = 0; top + picture.height <= screen.height; ++top)
        for (uint32_t left = 0; left + picture.width <= screen.width; ++left) {
            bool all = true;
            for (uint32_t y = 0; all && y < picture.height; ++y)
                for (uint32_t x = 0; all && x < picture.width; ++x)
                    all = screen.at(left + x, top + y) == picture.at(x, y);
            if (all) return true;
        }
    return false;
}

TEST(Gwenview, ShowsAGemFileThroughTheInstalledPlugin) {
    // A sanitizer build's plug-in needs the sanitizer runtime preloaded, and with it Gwenview
    // lists no GEM file, even one the ordinary build's plug-in reads (it still shows a PNG); the
    // plug-in's reads are checked under the sanitizers by the QImageReader tests.
    if (*GEMIMG_SANITIZER_RUNTIME != '\0')
        GTEST_SKIP() << "with the sanitizer runtime preloaded Gwenview lists no GEM file";
    requireProgram("gwenview", "gwenview");
    requireProgram("Xvfb", "xvfb");
    requireProgram("ffmpeg", "ffmpeg");
    if (IsSkipped() || HasFatalFailure()) return;

    const std::string prefix = scratchPath("gwenview-prefix");
    const tooltest::RunResult installed = tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    const std::string data = prefix + "/" + GEMIMG_INSTALL_DATADIR;
    const tooltest::RunResult mime =
        tooltest::runCommand({data + "/mime"}, {}, *tooltest::findProgram("update-mime-database"));
    ASSERT_TRUE(mime.exited && mime.status == 0) << mime.describe();

    // Alone in its folder, so that Gwenview shows it and nothing else.
    const fs::path folder = scratchPath("gwenview-picture");
    fs::create_directories(folder);
    const std::string picture = (folder / "picture.img").string();
    fs::copy_file(std::string(GEMIMG_SAMPLES_DIR) + "/planar16.img", picture);
    const std::optional<Reference> reference = gemimgReference(picture);
    ASSERT_TRUE(reference);

    const std::string display = ":" + std::to_string(200 + ::getpid() % 500);
    const std::string xvfb = *tooltest::findProgram("Xvfb");
    tooltest::RunningCommand screen({display, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {},
                                    xvfb);
    const fs::path home = scratchPath("gwenview-home");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    tooltest::RunOptions viewer;
    viewer.environment = {
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"QT_PLUGIN_PATH", prefix + "/" + GEMIMG_QT5_PLUGIN_INSTALL_DIR + "/.."},
        {"XDG_DATA_DIRS", data + ":/usr/local/share:/usr/share"},
        {"GEMIMG_MODULE", std::nullopt},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    };
    // Gwenview waits for the X server it is started against.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tooltest::RunningCommand gwenview({picture}, viewer, *tooltest::findProgram("gwenview"));

    const std::string shot = scratchPath("gwenview-screen.png");
    const std::string ffmpeg = *tooltest::findProgram("ffmpeg");
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        fs::remove(shot);
        const tooltest::RunResult grabbed =
            tooltest::runCommand({"-loglevel", "error", "-f", "x11grab", "-video_size", "800x600",
                                  "-i", display, "-frames:v", "1", shot},
                                 {}, ffmpeg);
        if (grabbed.exited && grabbed.status == 0 && fs::exists(shot))
            shown = showsPicture(tooltest::readPng(shot), reference->png);
    }
    EXPECT_TRUE(shown) << "the screenshot " << shot << " never showed gemimg's picture";
    if (!shown) {
        // Kept for a look: the scratch folder goes at the end.
        fs::copy_file(shot, fs::path(GEMIMG_BUILD_DIR) / "gwenview-screen.png",
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace gemimg::qttest
