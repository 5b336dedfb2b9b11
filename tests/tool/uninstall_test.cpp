// The uninstall removes what installs put in a prefix and nothing else: what was there before
// the install stays (an empty folder the install goes into, a foreign file beside installed
// ones), after one install, two into the same prefix, installs into two prefixes, and under
// DESTDIR through the uninstall target.
#include "tool_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gemimg::tooltest::runCommand;
using gemimg::tooltest::RunOptions;
using gemimg::tooltest::RunResult;

// Everything under a folder: each path (relative, a folder's ending in "/") with what it holds
// (a file's contents as a hash, a link's target).
using Tree = std::map<std::string, std::string>;

Tree treeOf(const fs::path &root) {
    Tree tree;
    if (!fs::exists(root)) return tree;
    tree["/"] = "folder";
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            tree[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name + "/"] = "folder";
        else
            tree[name] =
                "file " +
                std::to_string(std::hash<std::string>{}(fileContents(entry.path().string())));
    }
    return tree;
}

// The paths that differ, one a line; empty when the trees are the same.
std::string differences(const Tree &expected, const Tree &actual) {
    std::string lines;
    for (const auto &[name, held] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            lines += "  gone: " + name + "\n";
        else if (found->second != held)
            lines += "  changed: " + name + "\n";
    }
    for (const auto &[name, held] : actual)
        if (!expected.contains(name)) lines += "  left behind: " + name + "\n";
    return lines;
}

// What a prefix holds before the install: an empty folder the install puts files in, an empty
// folder the install makes one inside, and foreign files in folders the install writes to.
void layOut(const fs::path &prefix) {
    fs::create_directories(prefix / GEMIMG_INSTALL_BINDIR);
    fs::create_directories(prefix / GEMIMG_INSTALL_MANDIR);
    fs::create_directories(prefix / GEMIMG_INSTALL_INCLUDEDIR / "gemimg");
    std::ofstream(prefix / GEMIMG_INSTALL_INCLUDEDIR / "gemimg" / "other.h") << "// not gemimg's\n";
    // A mimeapps.list of someone else's, which the install leaves alone.
    fs::create_directories(prefix / GEMIMG_INSTALL_DATADIR / "applications");
    std::ofstream(prefix / GEMIMG_INSTALL_DATADIR / "applications" / "mimeapps.list")
        << "[Default Applications]\nimage/png=viewer.desktop\n";
}

// Where an install goes: a prefix given to `cmake --install --prefix` and uninstalled with the
// uninstall script, or (staged) the configured prefix under DESTDIR, uninstalled through the
// uninstall target.
struct Place {
    std::string name;
    bool staged = false;
    bool laidOut = true; // else nothing is there before the install, not even the prefix
};

const std::vector<Place> places = {
    {"a", false, true},
    {"b", false, true},
    {"staged", true, true},
    {"absent", false, false},
};

struct Step {
    enum { Install, Uninstall } action;
    const char *place;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};

const Case cases[] = {
    {"OnceIntoAPrefix", {{Step::Install, "a"}, {Step::Uninstall, "a"}}},
    {"TwiceIntoAPrefix", {{Step::Install, "a"}, {Step::Install, "a"}, {Step::Uninstall, "a"}}},
    {"IntoTwoPrefixes",
     {{Step::Install, "a"}, {Step::Install, "b"}, {Step::Uninstall, "a"}, {Step::Uninstall, "b"}}},
    {"UnderDestdirByTheTarget", {{Step::Install, "staged"}, {Step::Uninstall, "staged"}}},
    {"IntoAPrefixThatIsNotThere", {{Step::Install, "absent"}, {Step::Uninstall, "absent"}}},
};

void PrintTo(const Case &what, std::ostream *out) {
    *out << what.name;
}

class Uninstall : public ToolTest {
  protected:
    // The folder a place's tree is taken of: the prefix, or DESTDIR of a staged install.
    fs::path root(const Place &place) const { return path(place.name); }
    fs::path prefix(const Place &place) const {
        return place.staged ? root(place) / fs::path(GEMIMG_INSTALL_PREFIX).relative_path()
                            : root(place) / "prefix";
    }

    RunResult install(const Place &place) const {
        RunOptions options;
        if (place.staged) {
            options.environment = {{"DESTDIR", root(place).string()}};
            return runCommand({"--install", GEMIMG_BUILD_DIR}, options, GEMIMG_CMAKE_COMMAND);
        }
        return runCommand({"--install", GEMIMG_BUILD_DIR, "--prefix", prefix(place).string()},
                          options, GEMIMG_CMAKE_COMMAND);
    }

    RunResult uninstall(const Place &place) const {
        RunOptions options;
        if (place.staged) {
            options.environment = {{"DESTDIR", root(place).string()}};
            return runCommand({"--build", GEMIMG_BUILD_DIR, "--target", "uninstall"}, options,
                              GEMIMG_CMAKE_COMMAND);
        }
        return runCommand({"-D", "CMAKE_INSTALL_PREFIX=" + prefix(place).string(), "-P",
                           std::string(GEMIMG_BUILD_DIR) + "/cmake_uninstall.cmake"},
                          options, GEMIMG_CMAKE_COMMAND);
    }
};

class UninstallCases : public Uninstall, public testing::WithParamInterface<Case> {};

TEST_P(UninstallCases, LeavesExactlyWhatWasThereBefore) {
    std::map<std::string, Tree> expected;
    for (const Place &place : places) {
        if (place.laidOut) layOut(prefix(place));
        expected[place.name] = treeOf(root(place));
    }
    const std::map<std::string, Tree> before = expected;
    const auto placeNamed = [](const std::string &name) {
        for (const Place &place : places)
            if (place.name == name) return place;
        return Place{};
    };
    for (const Step &step : GetParam().steps) {
        const Place place = placeNamed(step.place);
        if (step.action == Step::Install) {
            const RunResult run = install(place);
            ASSERT_TRUE(run.exited && run.status == 0) << run.describe() << run.output;
            ASSERT_TRUE(fs::is_regular_file(prefix(place) / GEMIMG_INSTALL_BINDIR / "gemimg"));
            expected[place.name] = treeOf(root(place));
            continue;
        }
        const RunResult run = uninstall(place);
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe() << run.output;
        expected[place.name] = before.at(place.name);
        for (const Place &each : places)
            EXPECT_EQ(differences(expected[each.name], treeOf(root(each))), "")
                << "in " << root(each).string() << " after uninstalling " << step.place;
    }
}

INSTANTIATE_TEST_SUITE_P(Installs, UninstallCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST_F(Uninstall, KeepsAnInstalledFileChangedSince) {
    const Place place = places.front();
    layOut(prefix(place));
    const RunResult installed = install(place);
    ASSERT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    const fs::path page = prefix(place) / GEMIMG_INSTALL_MANDIR / "man1" / "gemimg.1";
    std::ofstream(page, std::ios::app) << ".\\\" a local note\n";
    const std::string changed = fileContents(page.string());

    const RunResult run = uninstall(place);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(fileContents(page.string()), changed);
    EXPECT_NE(run.output.find("Keeping: " + page.string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(prefix(place) / GEMIMG_INSTALL_BINDIR / "gemimg"));
}

TEST_F(Uninstall, OfAPrefixWithNoInstallFailsAndRemovesNothing) {
    const Place place = places.front();
    layOut(prefix(place));
    const Tree before = treeOf(root(place));

    const RunResult run = uninstall(place);
    EXPECT_TRUE(run.exited && run.status != 0) << run.describe();
    EXPECT_NE(run.errors.find("No install of gemimg is recorded"), std::string::npos) << run.errors;
    EXPECT_EQ(differences(before, treeOf(root(place))), "");
}

// A MIME database compiled in the prefix (as a private prefix's setup does) stops describing
// image/x-gem once its package is gone; update-mime-database could not compile it again
// afterwards, the packages folder being gone as well.
TEST_F(Uninstall, CompilesTheMimeDatabaseAgainWithoutThePackage) {
    const auto updateMime = gemimg::tooltest::findProgram("update-mime-database");
    if (!updateMime) {
        const char *ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') FAIL() << "update-mime-database is not installed";
        GTEST_SKIP() << "update-mime-database is not installed (apt-get install shared-mime-info)";
    }
    const Place place = places.back();
    const RunResult installed = install(place);
    ASSERT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    const fs::path database = prefix(place) / GEMIMG_INSTALL_DATADIR / "mime";
    if (!fs::exists(database / "packages" / "gemimg.xml"))
        GTEST_SKIP() << "no desktop host is built, so no MIME package is installed";
    const RunResult compiled = runCommand({database.string()}, {}, *updateMime);
    ASSERT_TRUE(compiled.exited && compiled.status == 0) << compiled.describe();
    ASSERT_TRUE(fs::exists(database / "image" / "x-gem.xml"));

    const RunResult run = uninstall(place);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe() << run.output;
    EXPECT_FALSE(fs::exists(database / "image" / "x-gem.xml"));
    EXPECT_EQ(fileContents((database / "globs2").string()).find("x-gem"), std::string::npos);
}

} // namespace
