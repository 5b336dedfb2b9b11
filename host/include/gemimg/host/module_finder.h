// Where every host finds the filter module, in one order: a path the host was given (the
// command's --module), then GEMIMG_MODULE when set and not empty, each taken as given so that
// loading reports a wrong path as it is; else the first that is a file of the places the host's
// kind has:
//   - the module beside the host, for hosts built into the module's folder of the build tree
//     (the command, libgemimg);
//   - the installed module, at the path from the host's own folder to the module folder (so
//     that an install moved to another prefix still works);
//   - the module folder of the prefix the build was configured with.
// When none is, one message names every place looked at and how the host's user names a module.
#ifndef GEMIMG_HOST_MODULE_FINDER_H
#define GEMIMG_HOST_MODULE_FINDER_H

#include <gemimg/host/module.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gemimg::host {

enum class HostKind {
    BesideTheModule, // built into the module's folder of the build tree: looks beside itself first
    Plugin,          // built and installed in a folder of its own (the loader, the Qt plug-ins)
};

// What the build tells the host's target about the module: gemimg_module_places (in
// host/CMakeLists.txt) gives it as GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST and
// GEMIMG_CONFIGURED_MODULE_FOLDER. An empty folder is left out.
struct BuiltPlaces {
    std::string fileName;         // gemfilter.so
    std::string folderFromHost;   // the module folder from the host's folder, both installed
    std::string configuredFolder; // the module folder of the configured prefix
};

struct ModuleLookup {
    ModuleLookup(HostKind kind, BuiltPlaces built) : kind(kind), built(std::move(built)) {}

    HostKind kind;
    BuiltPlaces built;
    std::optional<std::string> given;        // a path the host was given, looked at first
    std::string namedWith = "GEMIMG_MODULE"; // how the host's user names a module
};

// The folder of the program or shared object the host library is linked into.
std::optional<std::filesystem::path> hostFolder();

// The places looked at after a given path and GEMIMG_MODULE, in order, each once.
std::vector<std::filesystem::path> modulePlaces(const ModuleLookup &lookup);

struct ModuleChoice {
    std::string path;    // the module file to load; empty when none was found
    std::string failure; // then: "the GEM filter module was not found: neither 'a' nor 'b'
                         // exists (name it with GEMIMG_MODULE)"
};

ModuleChoice chooseModule(const ModuleLookup &lookup);

struct FoundModule {
    const Module *module = nullptr; // null when it could not be found or loaded
    std::string failure;            // why not: the places looked at, or why loading failed
};

// The module of the process, for hosts that are shared objects inside another program: chosen
// and loaded on the first call, whichever thread makes it, and kept (like a failure: the process
// does not retry) for the life of the process, which never unloads it while pictures decode.
// The lookups of later calls are not looked at.
const FoundModule &processModule(const ModuleLookup &lookup);

} // namespace gemimg::host

#endif
