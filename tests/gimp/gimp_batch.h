// GIMP in batch mode as a script runs it: no display (-i), a private folder of its own
// (GIMP2_DIRECTORY) whose gimprc finds the plug-in, Script-Fu commands of one -b each (one that
// fails does not stop the next), and what GIMP printed.
#ifndef GEMIMG_TESTS_GIMP_GIMP_BATCH_H
#define GEMIMG_TESTS_GIMP_GIMP_BATCH_H

#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gemimg::gimptest {

// GIMP runs the commands, finding plug-ins in plugInFolder besides its own, with the module
// under test unless the environment changes say otherwise.
tooltest::RunResult
runGimp(const std::vector<std::string> &commands,
        const std::string &plugInFolder = GEMIMG_GIMP_PLUGIN_PATH,
        const std::vector<std::pair<std::string, std::optional<std::string>>> &environment = {});

// text as a Script-Fu string.
std::string scheme(const std::string &text);

// Loads path through gimp-file-load and prints "loaded TAG" with the image's facts; exports
// its layer to png unless that is empty.
std::string loadCommand(const std::string &tag, const std::string &path,
                        const std::string &png = {}, bool interactive = false);

struct LoadedImage {
    int baseType = -1; // GIMP_RGB 0, GIMP_INDEXED 2
    int colormapBytes = 0;
    int layers = 0;
    double xResolution = 0;
    double yResolution = 0;
    int layerWidth = 0;
    int layerHeight = 0;
    std::string filename;
};

// The facts loadCommand printed for tag; nothing when the image did not load.
std::optional<LoadedImage> loadedImage(const tooltest::RunResult &run, const std::string &tag);

// GIMP's output, standard output and standard error together.
std::string printed(const tooltest::RunResult &run);

// Skips where GIMP is not installed (fails under CI).
class GimpTest : public testing::Test {
  protected:
    void SetUp() override;
};

} // namespace gemimg::gimptest

#endif
