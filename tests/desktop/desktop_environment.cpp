#include "desktop_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace gemimg::desktoptest {
namespace fs = std::filesystem;
namespace {

// A CI variable set to nothing counts as unset, while other values, even "0" or "false", count as
// CI.
bool underCi() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

// The programs the tests run, and the Debian package of each.
const std::vector<std::pair<std::string, std::string>> &neededPrograms() {
    // The order matters where several programs are missing: makeEnvironment stops at the first and
    // names that one alone.
    static const std::vector<std::pair<std::string, std::string>> programs = {
        {"update-mime-database", "shared-mime-info"},
        {"gio", "libglib2.0-bin"},
        {"xdg-mime", "xdg-utils"},
        {"xdg-open", "xdg-utils"},
        // xdg-mime's reader of the MIME database where no desktop is named.
        {"mimetype", "libfile-mimeinfo-perl"},
    };
    return programs;
}

// An ofstream creates no folders, so the parents are made first; a file already there is replaced
// whole.
void writeText(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A viewer's desktop file in the scratch system folder, whose command notes what it opens.
void addStandIn(const DesktopEnvironment &made, const std::string &id, const std::string &types) {
    // The script appends one line a call: other-viewer asked to open /tmp/a.img adds "other-viewer
    // /tmp/a.img". Tests search the log for exactly this form.
    const fs::path command = fs::path(made.scratch) / "bin" / id;
    writeText(command,
              "#!/bin/sh\nprintf '%s %s\\n' " + id + " \"$*\" >> '" + made.openLog + "'\n");
    // A file written through ofstream is not executable, and Exec could not start it without this.
    fs::permissions(command, fs::perms::owner_all, fs::perm_options::add);
    writeText(fs::path(made.scratch) / "system/applications" / (id + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + command.string() +
                  " %f\nMimeType=" + types + "\n");
}

// The install looks for the viewers installed in the data folders it is given: here the
// scratch system folder's stand-ins alone, whatever viewers the machine has.
tooltest::RunOptions installOptionsIn(const std::string &scratch) {
    tooltest::RunOptions install;
    // cmake --install puts DESTDIR in front of the prefix, so a value inherited from a packaging
    // shell would send the files outside the prefix the tests read.
    install.environment = {{"XDG_DATA_DIRS", scratch + "/system:" + scratch + "/shared"},
                           {"XDG_DATA_HOME", scratch + "/home-data"},
                           {"DESTDIR", std::nullopt}};
    return install;
}

// Runs while the static in mutableEnvironment is being initialised, so nothing here may call
// environment(): entering that initialisation again is undefined behaviour. This is why the
// helpers take the scratch path or the unfinished object as an argument.
DesktopEnvironment makeEnvironment() {
    DesktopEnvironment made;
    for (const auto &[program, package] : neededPrograms())
        if (!tooltest::findProgram(program)) {
            // Returning before scratch is set leaves it empty, which tells ScratchCleanup that
            // there is nothing to remove.
            made.problem = program + " is not installed (apt-get install " + package + ")";
            made.toolMissing = true;
            return made;
        }
    // The process id keeps test programs running at the same time in separate folders. A folder
    // left by an earlier process with the same id is removed first, since creating the symlink
    // below fails where one exists.
    made.scratch =
        (fs::temp_directory_path() / ("gemimg-desktop-" + std::to_string(::getpid()))).string();
    fs::remove_all(made.scratch);
    made.prefix = made.scratch + "/prefix";
    made.openLog = made.scratch + "/opened.log";
    addStandIn(made, "org.kde.gwenview", "image/png;");
    addStandIn(made, "org.xfce.ristretto", "image/png;");
    addStandIn(made, "other-viewer", "image/png;");
    writeText(fs::path(made.scratch) / "system/applications/mimeapps.list",
              "[Default Applications]\nimage/png=other-viewer.desktop;\n");
    // The shared MIME database alone, without the applications installed beside it.
    fs::create_directories(made.scratch + "/shared");
    fs::create_directory_symlink("/usr/share/mime", made.scratch + "/shared/mime");
    for (const char *folder : {"/home-data", "/config"})
        fs::create_directories(made.scratch + folder);

    const tooltest::RunResult installed =
        tooltest::runCommand({"--install", GEMIMG_BUILD_DIR, "--prefix", made.prefix},
                             installOptionsIn(made.scratch), GEMIMG_CMAKE_COMMAND);
    if (!installed.exited || installed.status != 0) {
        made.problem = "cmake --install failed: " + installed.describe() + installed.output;
        return made;
    }
    // Needs the MIME package that the install has just put in the prefix. The dereference holds
    // because the loop above has already found this program.
    const tooltest::RunResult mime =
        tooltest::runCommand({made.prefix + "/" + GEMIMG_INSTALL_DATADIR + "/mime"}, {},
                             *tooltest::findProgram("update-mime-database"));
    if (!mime.exited || mime.status != 0)
        made.problem = "update-mime-database failed: " + mime.describe();
    return made;
}

DesktopEnvironment &mutableEnvironment() {
    // Built at the first call, under the language's guard for static locals. If makeEnvironment
    // throws, as the filesystem calls can, the static stays unbuilt and the next call tries again.
    static DesktopEnvironment instance = makeEnvironment();
    return instance;
}

// Removes the scratch folder after the last test.
class ScratchCleanup : public testing::Environment {
  public:
    void TearDown() override {
        const DesktopEnvironment &made = mutableEnvironment();
        std::error_code ignored;
        if (!made.scratch.empty()) fs::remove_all(made.scratch, ignored);
    }
};
// Registers the cleanup before main runs, without building the environment; googletest owns the
// object and deletes it.
const testing::Environment *const cleanup = testing::AddGlobalTestEnvironment(new ScratchCleanup);

} // namespace

const DesktopEnvironment &environment() {
    return mutableEnvironment();
}

tooltest::RunOptions installOptions() {
    return installOptionsIn(environment().scratch);
}

tooltest::RunOptions desktopOptions(const std::string &desktop) {
    const DesktopEnvironment &made = environment();
    tooltest::RunOptions options;
    // The prefix comes first in XDG_DATA_DIRS, so its mimeapps.list outranks the system folder's;
    // a type it does not list, such as image/png, is still answered from the second. The session
    // variables are cleared because xdg-utils also recognise a desktop by them, which would
    // override the one named here.
    options.environment = {
        {"XDG_DATA_DIRS", made.prefix + "/" + GEMIMG_INSTALL_DATADIR + ":" + made.scratch +
                              "/system:" + made.scratch + "/shared"},
        {"XDG_DATA_HOME", made.scratch + "/home-data"},
        {"XDG_CONFIG_HOME", made.scratch + "/config"},
        {"XDG_CONFIG_DIRS", made.scratch + "/config"},
        {"HOME", made.scratch},
        {"XDG_CURRENT_DESKTOP", desktop},
        {"DESKTOP_SESSION", std::nullopt},
        {"KDE_FULL_SESSION", std::nullopt},
        {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
        // xdg-open opens files only where there is a display; nothing here draws on it.
        {"DISPLAY", ":99"},
        {"WAYLAND_DISPLAY", std::nullopt},
        // GIO starts no session bus of its own.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"BROWSER", "false"},
    };
    return options;
}

tooltest::RunResult runDesktop(const std::vector<std::string> &command,
                               const std::string &desktop) {
    // An empty command throws from at(0). A program that is not found is passed on by its bare
    // name.
    const std::optional<std::string> program = tooltest::findProgram(command.at(0));
    tooltest::RunResult run =
        tooltest::runCommand(std::vector<std::string>(command.begin() + 1, command.end()),
                             desktopOptions(desktop), program.value_or(command.at(0)));
    if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    return run;
}

// Both macros return from SetUp, and googletest then leaves out the test body. Only a missing tool
// outside CI skips; a failed install or MIME compilation fails everywhere.
void DesktopTest::SetUp() {
    const DesktopEnvironment &made = environment();
    if (made.problem.empty()) return;
    if (made.toolMissing && !underCi()) GTEST_SKIP() << made.problem;
    GTEST_FAIL() << made.problem;
}

} // namespace gemimg::desktoptest
