// What the loader's tests run in: the real gdk-pixbuf reading a private loaders cache made by
// gdk-pixbuf-query-loaders over the built loader, and a private MIME database made by
// update-mime-database from the loader's MIME package, both in a scratch folder, with
// GEMIMG_MODULE naming the built module.
#ifndef GEMIMG_TESTS_PIXBUF_PIXBUF_ENVIRONMENT_H
#define GEMIMG_TESTS_PIXBUF_PIXBUF_ENVIRONMENT_H

#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace gemimg::pixbuftest {

using tooltest::findProgram;

// Skips the test when a tool is missing, saying how to install it; fails instead under
// continuous integration (CI set), so that a missing tool never passes unnoticed.
void requireTool(const std::optional<std::string> &tool, const std::string &what,
                 const std::string &package);

// Set up once, before the first test: a failure to set up is reported by every test.
struct PixbufEnvironment {
    std::string scratch;     // removed at the end
    std::string loaderCache; // GDK_PIXBUF_MODULE_FILE
    std::string dataFolder;  // first in XDG_DATA_DIRS, holding mime/
    std::string problem;     // why the environment could not be made; empty when it was
    std::string missingTool; // the package to install when that is why
    bool noModule = false;   // there is no module to test: the tests skip, as the others do
};
const PixbufEnvironment &environment();

// A path in the scratch folder (made unique by the caller's name).
std::string scratchPath(const std::string &name);

// How to start gdk-pixbuf's own programs so that they can load the loader: in a sanitizer
// build, with the sanitizer runtime the loader expects preloaded.
tooltest::RunOptions pixbufProgramOptions();

// The base of the tests: skipped (or failed) when the environment could not be made.
class PixbufTest : public testing::Test {
  protected:
    void SetUp() override;
};

} // namespace gemimg::pixbuftest

#endif
