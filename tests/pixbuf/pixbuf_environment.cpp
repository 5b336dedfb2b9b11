/*
 * Builds, once per process, a scratch folder with a loaders cache and a MIME database, then points
 * the process environment at them. The outcome is kept in one static record, which the accessors
 * hand out by reference. A step that fails ends the set-up early and leaves a problem text, which
 * the fixture's SetUp turns into a skip or a failure of each test. A global test environment
 * removes the folder at the end.
 */
#include "pixbuf_environment.h"

#include "support/command_runner.h"
#include "support/module_under_test.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace gemimg::pixbuftest {
namespace fs = std::filesystem;
namespace {

// An empty CI counts as unset, so a developer can switch the strict behaviour off without
// unsetting it.
bool underCi() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// Every early return leaves problem filled and this process's environment untouched, since the
// setenv calls come last.
PixbufEnvironment makeEnvironment() {
    PixbufEnvironment made;
    const std::optional<std::string> queryLoaders = findProgram(GEMIMG_QUERY_LOADERS);
    const std::optional<std::string> updateMime = findProgram("update-mime-database");
    if (!queryLoaders) {
        made.problem = std::string(GEMIMG_QUERY_LOADERS) + " is not installed";
        made.missingTool = "libgdk-pixbuf-2.0-0";
        return made;
    }
    if (!updateMime) {
        made.problem = "update-mime-database is not installed";
        made.missingTool = "shared-mime-info";
        return made;
    }
    const std::string module = testsupport::moduleUnderTestPath();
    if (module.empty()) {
        made.problem = "no module: build gemfilter or set GEMIMG_MODULE";
        made.noModule = true;
        return made;
    }

    // The process id keeps test processes that run side by side apart; remove_all clears what an
    // earlier process with the same id left.
    made.scratch =
        (fs::temp_directory_path() / ("gemimg-pixbuf-" + std::to_string(::getpid()))).string();
    fs::remove_all(made.scratch);
    made.dataFolder = made.scratch + "/data";
    fs::create_directories(made.dataFolder + "/mime/packages");
    fs::create_directories(made.scratch + "/home-data");
    fs::copy_file(GEMIMG_MIME_PACKAGE, made.dataFolder + "/mime/packages/gemimg.xml");

    const tooltest::RunResult mime =
        tooltest::runCommand({made.dataFolder + "/mime"}, {}, *updateMime);
    if (!mime.exited || mime.status != 0) {
        made.problem = "update-mime-database failed: " + mime.describe();
        return made;
    }
    const tooltest::RunResult cache =
        tooltest::runCommand({GEMIMG_PIXBUF_LOADER_PATH}, pixbufProgramOptions(), *queryLoaders);
    // A zero status alone is not enough: the output, which becomes the cache, must also mention
    // gemimg.
    if (!cache.exited || cache.status != 0 || cache.output.find("gemimg") == std::string::npos) {
        made.problem = "gdk-pixbuf-query-loaders did not describe the loader: " + cache.describe();
        return made;
    }
    made.loaderCache = made.scratch + "/loaders.cache";
    std::ofstream(made.loaderCache) << cache.output;

    // Before gdk-pixbuf and GIO are first used: they read these once.
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    // The private folder goes in front of the system ones instead of replacing them. With
    // XDG_DATA_DIRS unset the result is the data folder, then /usr/local/share, then /usr/share.
    const std::string systemData =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    ::setenv("XDG_DATA_DIRS", (made.dataFolder + ":" + systemData).c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made.scratch + "/home-data").c_str(), 1);
    ::setenv("GDK_PIXBUF_MODULE_FILE", made.loaderCache.c_str(), 1);
    ::setenv("GEMIMG_MODULE", module.c_str(), 1);
    return made;
}

PixbufEnvironment &mutableEnvironment() {
    static PixbufEnvironment instance = makeEnvironment();
    return instance;
}

// Removes the scratch folder after the last test.
class ScratchCleanup : public testing::Environment {
  public:
    // The error code overload keeps a failed removal from throwing. The scratch name is empty when
    // set-up stopped before choosing one.
    void TearDown() override {
        const PixbufEnvironment &made = mutableEnvironment();
        std::error_code ignored;
        if (!made.scratch.empty()) fs::remove_all(made.scratch, ignored);
    }
};
// Registered during static initialization, before main starts the tests. googletest owns the
// object and deletes it.
const testing::Environment *const cleanup = testing::AddGlobalTestEnvironment(new ScratchCleanup);

} // namespace

// The skip and fail macros return from this function only, so a caller must check IsSkipped() and
// HasFatalFailure() afterwards.
void requireTool(const std::optional<std::string> &tool, const std::string &what,
                 const std::string &package) {
    if (tool) return;
    const std::string message = what + " is not installed (apt-get install " + package + ")";
    if (underCi()) GTEST_FAIL() << message;
    GTEST_SKIP() << message;
}

// Leak checking is off so that leaks in the started program do not change its exit status.
tooltest::RunOptions pixbufProgramOptions() {
    tooltest::RunOptions options;
    if (*GEMIMG_SANITIZER_RUNTIME != '\0')
        options.environment = {{"LD_PRELOAD", GEMIMG_SANITIZER_RUNTIME},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
    return options;
}

const PixbufEnvironment &environment() {
    return mutableEnvironment();
}

std::string scratchPath(const std::string &name) {
    return environment().scratch + "/" + name;
}

// The order decides the outcome: a missing module skips even under CI, a missing tool skips only
// outside CI, and any other problem fails.
void PixbufTest::SetUp() {
    const PixbufEnvironment &made = environment();
    if (made.problem.empty()) return;
    if (made.noModule) GTEST_SKIP() << made.problem;
    if (!made.missingTool.empty()) {
        const std::string message = made.problem + " (apt-get install " + made.missingTool + ")";
        if (underCi()) GTEST_FAIL() << message;
        GTEST_SKIP() << message;
    }
    GTEST_FAIL() << made.problem;
}

} // namespace gemimg::pixbuftest
