/*
 * Works out the path of the module to load, looking beside the program and in the install folder
 * only when neither the option nor the environment names one. It checks that a file is there but
 * does not load it.
 */
#include "module_location.h"

#include "tool_error.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef GEMIMG_MODULE_FILE_NAME
#define GEMIMG_MODULE_FILE_NAME "gemfilter.so"
#endif
// The module folder relative to the program's folder once both are installed; the build sets it
// from the install directories it was configured with.
#ifndef GEMIMG_INSTALLED_MODULE_FOLDER
#define GEMIMG_INSTALLED_MODULE_FOLDER "../lib/gemimg"
#endif

namespace gemimg::tool {
namespace fs = std::filesystem;

// Linux links /proc/self/exe to the running executable; where the link cannot be read, the current
// directory stands in.
std::string programFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return self.parent_path().string();
}

std::string locateModule(const std::optional<std::string> &option) {
    if (option) return *option;
    if (const char *fromEnvironment = std::getenv("GEMIMG_MODULE");
        fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;

    const fs::path folder = programFolder();
    const fs::path beside = folder / GEMIMG_MODULE_FILE_NAME;
    // Normalising works on the text alone: /opt/bin/../lib/gemimg becomes /opt/lib/gemimg, which
    // reads better in the message below.
    const fs::path installed =
        (folder / GEMIMG_INSTALLED_MODULE_FOLDER / GEMIMG_MODULE_FILE_NAME).lexically_normal();
    // With an error code the checks do not throw; a place that cannot be examined counts as having
    // no module.
    std::error_code error;
    if (fs::is_regular_file(beside, error)) return beside.string();
    if (fs::is_regular_file(installed, error)) return installed.string();
    throw ToolError(ExitTrouble, "no filter module: neither " + quotedPath(beside.string()) +
                                     " nor " + quotedPath(installed.string()) +
                                     " exists (name one with --module PATH or GEMIMG_MODULE)");
}

} // namespace gemimg::tool
