/*
 * Runs GIMP on Script-Fu commands and turns what it prints back into values a test can compare.
 * loadCommand builds a script that loads a file and prints its facts on one line behind a tag;
 * runGimp passes such scripts to one GIMP process; loadedImage finds the tagged line in the output
 * and parses it. The script and the parser must name the facts in the same order. The program's
 * path and the private folders are kept for the life of the test process.
 */
#include "gimp_batch.h"

#include "support/expected_picture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace gemimg::gimptest {
namespace fs = std::filesystem;
namespace {

// The search runs once, at the first call; later calls share its result, found or not.
const std::optional<std::string> &gimpProgram() {
    static const std::optional<std::string> program = tooltest::findProgram("gimp");
    return program;
}

// One private GIMP folder for each plug-in folder: GIMP remembers the plug-ins it has queried.
std::string privateFolder(const std::string &plugInFolder) {
    static std::map<std::string, std::string> folders;
    auto found = folders.find(plugInFolder);
    if (found != folders.end()) return found->second;
    // The number of folders made so far names the next one, config-0 first. Entries are never
    // removed from the map, so no name comes twice.
    const fs::path folder =
        fs::path(hosttest::scratchFolder("gimp")) / ("config-" + std::to_string(folders.size()));
    // GIMP saves gradients at the end of every run and complains where their folder is missing.
    fs::create_directories(folder / "gradients");
    // The stream is a temporary that closes at the end of this statement, so gimprc is fully
    // written before GIMP starts. The second path entry keeps GIMP's own plug-ins available, among
    // them the PNG export.
    std::ofstream(folder / "gimprc")
        << "(plug-in-path \"" << plugInFolder << ":${gimp_plugin_dir}/plug-ins\")\n";
    return folders[plugInFolder] = folder.string();
}

} // namespace

tooltest::RunResult
runGimp(const std::vector<std::string> &commands, const std::string &plugInFolder,
        const std::vector<std::pair<std::string, std::optional<std::string>>> &environment) {
    // Besides the display, fonts (-f) and brushes, gradients and the like (-d) are left out, as
    // these scripts need none of them.
    std::vector<std::string> arguments = {"-i", "-d", "-f"};
    for (const std::string &command : commands) {
        arguments.push_back("-b");
        arguments.push_back(command);
    }
    // Must be the last command: without it GIMP would go on running after the batch.
    arguments.push_back("-b");
    arguments.push_back("(gimp-quit 0)");
    tooltest::RunOptions options;
    // A sanitizer build's plug-in reports GIMP's own leaks at its end, which are not ours.
    options.environment = {{"GIMP2_DIRECTORY", privateFolder(plugInFolder)},
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    // Needs a GIMP that was found, since an empty optional must not be dereferenced; GimpTest's
    // SetUp checks this before a test body runs.
    return tooltest::runCommand(arguments, options, *gimpProgram());
}

std::string scheme(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote would end the Script-Fu string and a backslash would start an escape, so a"b
        // becomes "a\"b".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The tag goes into the message as it is, not through scheme(), so it must hold no quotes or
// backslashes.
std::string loadCommand(const std::string &tag, const std::string &path, const std::string &png,
                        bool interactive) {
    const std::string mode = interactive ? "RUN-INTERACTIVE" : "RUN-NONINTERACTIVE";
    std::string command =
        "(let* ((image (car (gimp-file-load " + mode + " " + scheme(path) + " " + scheme(path) +
        ")))"
        " (layers (gimp-image-get-layers image))"
        " (layer (aref (cadr layers) 0))"
        " (resolution (gimp-image-get-resolution image)))"
        " (gimp-message (string-append \"loaded " +
        tag +
        " \""
        " (number->string (car (gimp-image-base-type image))) \" \""
        " (number->string (car (gimp-image-get-colormap image))) \" \""
        " (number->string (car layers)) \" \""
        " (number->string (car resolution)) \" \" (number->string (cadr resolution)) \" \""
        " (number->string (car (gimp-drawable-width layer))) \" \""
        " (number->string (car (gimp-drawable-height layer))) \" \""
        " (car (gimp-image-get-filename image))))";
    // The export uses image and layer of the let* that is still open here, so it has to stand
    // before the closing gimp-image-delete.
    if (!png.empty())
        command += " (file-png-save2 RUN-NONINTERACTIVE image layer " + scheme(png) + " " +
                   scheme(png) + " 0 9 0 0 0 0 0 0 0)";
    return command + " (gimp-image-delete image))";
}

std::string printed(const tooltest::RunResult &run) {
    return run.output + run.errors;
}

std::optional<LoadedImage> loadedImage(const tooltest::RunResult &run, const std::string &tag) {
    std::istringstream lines(printed(run));
    // The space at the end keeps tag 1 from matching the line of tag 10.
    const std::string marker = "loaded " + tag + " ";
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::istringstream facts(line.substr(at + marker.size()));
        LoadedImage image;
        facts >> image.baseType >> image.colormapBytes >> image.layers >> image.xResolution >>
            image.yResolution >> image.layerWidth >> image.layerHeight >> image.filename;
        // A missing or non-numeric fact sets the fail state; merely reaching the end of the line
        // after the name does not. The name is read up to the first white space, so a path has to
        // be free of it to come back whole.
        if (facts.fail()) return std::nullopt;
        return image;
    }
    return std::nullopt;
}

void GimpTest::SetUp() {
    GEMIMG_REQUIRE_TOOL(gimpProgram(), "GIMP is not installed (apt-get install gimp)");
}

} // namespace gemimg::gimptest
