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

// Loads GEMIMG_MODULE, else the first of `places` that is a file. Failures read "the GEM filter
// module could not be loaded: ..." or "the GEM filter module was not found: neither "a" nor "b"
// exists (name it with GEMIMG_MODULE)".
FoundModule findModule(const std::vector<std::filesystem::path> &places);

} // namespace gemimg::host

#endif
