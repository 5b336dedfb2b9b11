// Installing into a fresh prefix gives a working command that finds its module, and a
// pkg-config file that tells other hosts where the module is.
#include "tool_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Installs the finished build with CMake into prefixes inside the test's scratch folder and
// examines what arrives there. One test checks the layout, runs the installed command and then
// asks pkg-config about the same tree; the other installs under an open umask and walks the tree
// for loose permissions. Each makes its own prefix, so they can run in any order.
class Install : public ToolTest {};

TEST_F(Install, IntoATemporaryPrefixGivesAWorkingCommandAndAModuleDir) {
    const std::string prefix = path("prefix");
    const auto installed = gemimg::tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0)
        << installed.describe() << installed.output;

    const fs::path root(prefix);
    // Joining keeps the prefix only while the configured directory is relative; an absolute
    // right-hand side would replace it.
    const fs::path moduleDir = root / GEMIMG_INSTALL_MODULEDIR;
    EXPECT_TRUE(fs::is_regular_file(root / GEMIMG_INSTALL_BINDIR / "gemimg"));
    EXPECT_TRUE(fs::is_regular_file(moduleDir / "gemfilter.so"));
    EXPECT_TRUE(fs::is_regular_file(root / GEMIMG_INSTALL_INCLUDEDIR / "gemimg" / "filter.h"));
    EXPECT_TRUE(fs::is_regular_file(root / GEMIMG_INSTALL_MANDIR / "man1" / "gemimg.1"));

    // The installed command, with no module named, finds the installed module.
    gemimg::tooltest::RunOptions noModule;
    // Takes away a GEMIMG_MODULE inherited from the caller, which would otherwise decide the
    // lookup and hide a module that cannot be found.
    noModule.environment = {{"GEMIMG_MODULE", std::nullopt}};
    const auto converted =
        gemimg::tooltest::runCommand({"convert", samplePath("mono.img"), path("mono.png")},
                                     noModule, (root / GEMIMG_INSTALL_BINDIR / "gemimg").string());
    EXPECT_TRUE(converted.exited && converted.status == 0) << converted.describe();
    EXPECT_EQ(gemimg::tooltest::readPng(path("mono.png")).width, 150u);

    const auto pkgConfig = gemimg::tooltest::findProgram("pkg-config");
    if (!pkgConfig) {
        const char *ci = std::getenv("CI");
        // On a CI machine the missing tool is a failure, so this part cannot drop out unnoticed;
        // elsewhere the rest is skipped. An empty CI counts as unset.
        if (ci != nullptr && *ci != '\0') FAIL() << "pkg-config is not installed";
        GTEST_SKIP() << "pkg-config is not installed (apt-get install pkg-config)";
    }
    gemimg::tooltest::RunOptions search;
    // PKG_CONFIG_PATH only adds folders to the search, while PKG_CONFIG_LIBDIR replaces the
    // built-in ones, so both are set.
    search.environment = {
        {"PKG_CONFIG_PATH", (root / GEMIMG_INSTALL_LIBDIR / "pkgconfig").string()},
        {"PKG_CONFIG_LIBDIR", std::string()}};
    const auto answer =
        gemimg::tooltest::runCommand({"--variable=moduledir", "gemimg"}, search, *pkgConfig);
    ASSERT_TRUE(answer.exited && answer.status == 0) << answer.describe();
    EXPECT_EQ(answer.output, moduleDir.string() + "\n");
    const auto flags = gemimg::tooltest::runCommand({"--cflags", "gemimg"}, search, *pkgConfig);
    EXPECT_EQ(flags.output, "-I" + (root / GEMIMG_INSTALL_INCLUDEDIR).string() + " \n");
}

TEST_F(Install, UnderAnOpenUmaskMakesNothingOthersMayWrite) {
    // An administrator's umask of 000 must not leave the module's folder, or any other, writable
    // by every user: whoever may write there chooses the code every host loads.
    const std::string prefix = path("open-umask");
    // The umask changes in a shell of its own, leaving the test process as it was. The words after
    // the script become $0, $1 and $2, and their quotes keep paths with spaces whole.
    const auto installed = gemimg::tooltest::runCommand(
        {"-c", "umask 000 && exec \"$0\" --install \"$1\" --prefix \"$2\"", GEMIMG_CMAKE_COMMAND,
         GEMIMG_BUILD_DIR, prefix},
        {}, "/bin/sh");
    ASSERT_TRUE(installed.exited && installed.status == 0)
        << installed.describe() << installed.output;
    std::vector<std::string> writable;
    for (const auto &entry : fs::recursive_directory_iterator(prefix)) {
        // On Linux a link's own mode shows all bits set, and status() would follow it to its
        // target.
        if (entry.is_symlink()) continue;
        const fs::perms perms = entry.status().permissions();
        // Either bit is enough: mode 0775 is reported for its group bit, 0755 is not.
        if ((perms & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none)
            writable.push_back(entry.path().string());
    }
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(writable.empty()) << "writable by others: " << writable.front();
    // Shows that the walk had an installed tree to look at.
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / GEMIMG_INSTALL_MODULEDIR / "gemfilter.so"));
}

} // namespace
