// ImageMagick's programs (and vips, which reads through ImageMagick) run as a person runs them,
// with the coder found through MAGICK_CODER_MODULE_PATH: this build's coder folder, then
// ImageMagick's own, which the path replaces.
#ifndef GEMIMG_TESTS_IMAGEMAGICK_MAGICK_PROGRAMS_H
#define GEMIMG_TESTS_IMAGEMAGICK_MAGICK_PROGRAMS_H

#include "support/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gemimg::magicktest {

enum class Program { Convert, Identify, Vips, Shell };

// Runs the program with the coders of coderFolder (default: this build's).
tooltest::RunResult
runMagick(Program program, const std::vector<std::string> &arguments,
          const std::string &coderFolder = GEMIMG_MAGICK_CODER_DIR,
          const std::vector<std::pair<std::string, std::optional<std::string>>> &environment = {});

// Skips where ImageMagick is not installed (fails under CI).
class MagickTest : public testing::Test {
  protected:
    void SetUp() override;
};

// vips is installed.
bool haveVips();

// A file in this test program's scratch folder.
std::string scratch(const std::string &name);

} // namespace gemimg::magicktest

#endif
