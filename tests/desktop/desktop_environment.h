// What the desktop tests run in: this build installed into a scratch prefix, the prefix's MIME
// package compiled by update-mime-database, and a scratch "system" data folder holding stand-ins
// for two of the image viewers (Gwenview and Ristretto, not Eye of GNOME) and for another
// viewer that the system makes the default for PNG. Each stand-in's command only notes the file
// it was asked to open. The desktop's programs (gio, xdg-mime, xdg-open) are run with the
// freedesktop folders pointing there alone, besides the shared MIME database.
#ifndef GEMIMG_TESTS_DESKTOP_DESKTOP_ENVIRONMENT_H
#define GEMIMG_TESTS_DESKTOP_DESKTOP_ENVIRONMENT_H

#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gemimg::desktoptest {

struct DesktopEnvironment {
    std::string scratch; // removed at the end
    std::string prefix;  // the install
    std::string openLog; // a line "<viewer> <file>" for each file a stand-in was asked to open
    std::string problem; // why the environment could not be made; empty when it was
    bool toolMissing = false;
};
const DesktopEnvironment &environment();

// What `cmake --install` of this build is run with: the data folders of the environment, so
// that the viewers it finds installed are the stand-ins alone.
tooltest::RunOptions installOptions();

// The freedesktop folders of the environment, for the desktop named (empty: none, so that
// xdg-utils takes its generic ways).
tooltest::RunOptions desktopOptions(const std::string &desktop = "");

// Runs a program of the desktop's by name; its standard output, without the last newline.
tooltest::RunResult runDesktop(const std::vector<std::string> &command,
                               const std::string &desktop = "");

// The base of the tests: skipped, saying what to install, where a program they need is missing
// (failed instead under continuous integration, CI set); failed when the environment could not be
// made.
class DesktopTest : public testing::Test {
  protected:
    void SetUp() override;
};

} // namespace gemimg::desktoptest

#endif
