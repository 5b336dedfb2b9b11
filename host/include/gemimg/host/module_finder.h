// Where a host that is itself a shared object (a loader inside another program, a library)
// finds the filter module: GEMIMG_MODULE when set and not empty; else the places it names, in
// order, the first that exists. The module is loaded once per process and kept for its life.
#ifndef GEMIMG_HOST_MODULE_FINDER_H
#define GEMIMG_HOST_MODULE_FINDER_H

#include <gemimg/host/module.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::host {

struct FoundModule {
    const Module *module = nullptr; // null when it could not be loaded
    std::string failure;            // why not, naming the places looked at
};

// The folder of the shared object (or program) that holds `address`, or nothing.
std::optional<std::filesystem::path> folderHolding(const void *address);

// Where a host that is a shared object installed in a folder of its own (the gdk-pixbuf loader,
// the Qt plug-in) has its module installed: at `folderFromHost` from the folder of the shared
// object that holds `address` (so that an install moved to another prefix still works), then in
// `configuredFolder`, the module folder of the prefix the build was configured with. An empty
// folder is left out.
std::vector<std::filesystem::path> installedPlaces(const void *address,
                                                   const std::string &folderFromHost,
                                                   const std::string &configuredFolder,
                                                   const std::string &fileName);

// Loads GEMIMG_MODULE, else the first of `places` that is a file. Failures read "the GEM filter
// module could not be loaded: ..." or "the GEM filter module was not found: neither "a" nor "b"
// exists (name it with GEMIMG_MODULE)".
FoundModule findModule(const std::vector<std::filesystem::path> &places);

} // namespace gemimg::host

#endif
