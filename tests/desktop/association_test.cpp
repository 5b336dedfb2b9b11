// Double-click opening: the install makes the image viewers present the handlers of image/x-gem,
// the first of them its default, as xdg-mime, GIO, gio open and xdg-open see it, and changes no
// other type's default. A mimeapps.list that someone else installed is left alone.
#include "desktop_environment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gemimg::desktoptest {
namespace {
namespace fs = std::filesystem;

std::string readText(const std::string &path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stand-ins run apart from the command that started them: waits for their note.
std::string waitForOpened(const std::string &line) {
    // The steady clock keeps the 20-second limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string log;
    while (std::chrono::steady_clock::now() < end) {
        log = readText(environment().openLog);
        if (log.find(line) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a timeout this is the log as last read, so the caller has to search it again to tell
    // success from failure.
    return log;
}

// Both opening tests use this one path in the shared scratch folder, so the copy has to be allowed
// to replace an earlier one.
std::string gemFile() {
    const std::string path = environment().scratch + "/double-click.img";
    fs::copy_file(std::string(GEMIMG_SAMPLES_DIR) + "/mono.img", path,
                  fs::copy_options::overwrite_existing);
    return path;
}

class Associations : public DesktopTest {};

// Eye of GNOME comes first in the order of preference but is not installed here.
TEST_F(Associations, MakeTheFirstViewerPresentTheDefault) {
    EXPECT_EQ(runDesktop({"xdg-mime", "query", "default", "image/x-gem"}).output,
              "org.kde.gwenview.desktop");
    EXPECT_EQ(runDesktop({"xdg-mime", "query", "default", "image/x-gem"}, "GNOME").output,
              "org.kde.gwenview.desktop");
    const std::string gio = runDesktop({"gio", "mime", "image/x-gem"}).output;
    EXPECT_NE(gio.find("Default application for “image/x-gem”: org.kde.gwenview.desktop"),
              std::string::npos)
        << gio;
    EXPECT_NE(gio.find("org.xfce.ristretto.desktop"), std::string::npos) << gio;
}

TEST_F(Associations, LeaveEveryOtherTypeAsItWas) {
    // The prefix stands before the system folder in XDG_DATA_DIRS, so an image/png line in the
    // installed list would take the default away from other-viewer.
    EXPECT_EQ(runDesktop({"xdg-mime", "query", "default", "image/png"}).output,
              "other-viewer.desktop");
    const std::string gio = runDesktop({"gio", "mime", "image/png"}).output;
    EXPECT_NE(gio.find("Default application for “image/png”: other-viewer.desktop"),
              std::string::npos)
        << gio;
    const std::string installed = readText(environment().prefix + "/" + GEMIMG_INSTALL_DATADIR +
                                           "/applications/mimeapps.list");
    // Takes the key before each '=' in the installed list. In "[Default
    // Applications]\nimage/x-gem=a;" the '=' is at 34 and the newline before it at 22, so the key
    // is the 11 characters from 23. On a first line rfind gives npos, and adding 1 wraps it to 0.
    for (std::size_t at = installed.find('='); at != std::string::npos;
         at = installed.find('=', at + 1)) {
        const std::size_t start = installed.rfind('\n', at) + 1;
        EXPECT_EQ(installed.substr(start, at - start), "image/x-gem");
    }
}

TEST_F(Associations, OpenAGemFileInTheDefaultViewerWithGioOpen) {
    const std::string file = gemFile();
    const tooltest::RunResult run = runDesktop({"gio", "open", file});
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    // The closing newline is part of what is looked for, so a longer path that begins with this
    // one does not match.
    const std::string line = "org.kde.gwenview " + file + "\n";
    EXPECT_NE(waitForOpened(line).find(line), std::string::npos);
}

TEST_F(Associations, OpenAGemFileInTheDefaultViewerWithXdgOpen) {
    const std::string file = gemFile();
    for (const char *desktop : {"", "GNOME"}) {
        SCOPED_TRACE(desktop);
        // Both rounds expect the same line, so without this the note of the first would satisfy
        // the second. Removing a log that does not exist is no error.
        fs::remove(environment().openLog);
        const tooltest::RunResult run = runDesktop({"xdg-open", file}, desktop);
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        const std::string line = "org.kde.gwenview " + file + "\n";
        EXPECT_NE(waitForOpened(line).find(line), std::string::npos);
    }
}

// The section headers and image/x-gem lines of a mimeapps.list, or of a warning quoting one
// (CMake indents each line of a warning).
std::vector<std::string> associationLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.starts_with('[') || line.starts_with("image/x-gem=")) lines.push_back(line);
    }
    return lines;
}

// The lines the warning asks for are the ones the install writes where the file is its own,
// whichever viewers are installed.
TEST_F(Associations, AreNotWrittenOverSomeoneElsesMimeappsList) {
    const std::string prefix = environment().scratch + "/taken-prefix";
    const fs::path list = fs::path(prefix) / GEMIMG_INSTALL_DATADIR / "applications/mimeapps.list";
    fs::create_directories(list.parent_path());
    const std::string theirs = "[Default Applications]\nimage/png=other-viewer.desktop;\n";
    std::ofstream(list) << theirs;
    const tooltest::RunResult installed =
        tooltest::runCommand({"--install", GEMIMG_BUILD_DIR, "--prefix", prefix}, installOptions(),
                             GEMIMG_CMAKE_COMMAND);
    EXPECT_TRUE(installed.exited && installed.status == 0) << installed.describe();
    EXPECT_EQ(readText(list.string()), theirs);
    EXPECT_NE(installed.errors.find("is left as it is"), std::string::npos) << installed.errors;
    const std::vector<std::string> ours = associationLines(readText(
        environment().prefix + "/" + GEMIMG_INSTALL_DATADIR + "/applications/mimeapps.list"));
    ASSERT_EQ(ours.size(), 4u);
    EXPECT_EQ(associationLines(installed.errors), ours) << installed.errors;
}

} // namespace
} // namespace gemimg::desktoptest
