/*
 * Finds the programs the tests drive and runs them with an environment that leads ImageMagick to
 * the coder under test. The paths are looked up once and kept for the life of the process.
 * MagickTest::SetUp checks for convert and identify before each test body, and haveVips does the
 * same for vips on request. runMagick relies on those checks, because it uses the path without
 * testing it.
 */
#include "magick_programs.h"

#include "support/expected_picture.h"

namespace gemimg::magicktest {
namespace {

// ImageMagick 6's own names first: a plain "convert" may be another program's.
const std::optional<std::string> &programPath(Program program) {
    // All these statics are set on the first call, whichever program it asks for, so a later
    // change of PATH has no effect.
    static const std::optional<std::string> convert = tooltest::findProgram("convert-im6.q16")
                                                          ? tooltest::findProgram("convert-im6.q16")
                                                          : tooltest::findProgram("convert");
    static const std::optional<std::string> identify =
        tooltest::findProgram("identify-im6.q16") ? tooltest::findProgram("identify-im6.q16")
                                                  : tooltest::findProgram("identify");
    static const std::optional<std::string> vips = tooltest::findProgram("vips");
    static const std::optional<std::string> shell = std::string("/bin/sh");
    switch (program) {
    case Program::Convert:
        return convert;
    case Program::Identify:
        return identify;
    case Program::Vips:
        return vips;
    case Program::Shell:
        break;
    }
    return shell;
}

} // namespace

tooltest::RunResult
runMagick(Program program, const std::vector<std::string> &arguments,
          const std::string &coderFolder,
          const std::vector<std::pair<std::string, std::optional<std::string>>> &environment) {
    tooltest::RunOptions options;
    options.environment = {
        {"MAGICK_CODER_MODULE_PATH", coderFolder + ":" + GEMIMG_MAGICK_OWN_CODER_DIR}};
    // A sanitizer build's coder needs the sanitizer runtime in the program that loads it.
    if (*GEMIMG_SANITIZER_RUNTIME != '\0') {
        options.environment.push_back({"LD_PRELOAD", GEMIMG_SANITIZER_RUNTIME});
        // Leaks in the host program itself would otherwise make it exit with a nonzero status, and
        // the tests read that status as a failed conversion.
        options.environment.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    }
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    // The optional must hold a path here, so a test that runs vips has to call haveVips first.
    return tooltest::runCommand(arguments, options, *programPath(program));
}

void MagickTest::SetUp() {
    GEMIMG_REQUIRE_TOOL(programPath(Program::Convert) && programPath(Program::Identify),
                        "ImageMagick is not installed (apt-get install imagemagick)");
}

bool haveVips() {
    return programPath(Program::Vips).has_value();
}

std::string scratch(const std::string &name) {
    return hosttest::scratchFolder("magick-files") + "/" + name;
}

} // namespace gemimg::magicktest
