#include "filter_module.h"

#include <gemimg/host/module_finder.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#ifndef GEMIMG_MODULE_FILE_NAME
#define GEMIMG_MODULE_FILE_NAME "gemfilter.so"
#endif
// The module folder relative to this loader's folder once both are installed, and the module
// folder of the prefix the build was configured with.
#ifndef GEMIMG_MODULE_FOLDER_FROM_LOADER
#define GEMIMG_MODULE_FOLDER_FROM_LOADER ""
#endif
#ifndef GEMIMG_CONFIGURED_MODULE_FOLDER
#define GEMIMG_CONFIGURED_MODULE_FOLDER ""
#endif

namespace gemimg::pixbuf {
namespace fs = std::filesystem;
namespace {

// The installed module, found from this loader's own folder, then the configured prefix's.
std::vector<fs::path> installedCandidates() {
    std::vector<fs::path> places;
    if (const std::optional<fs::path> folder =
            host::folderHolding(reinterpret_cast<const void *>(&filterModule));
        folder && *GEMIMG_MODULE_FOLDER_FROM_LOADER != '\0')
        places.push_back((*folder / GEMIMG_MODULE_FOLDER_FROM_LOADER / GEMIMG_MODULE_FILE_NAME)
                             .lexically_normal());
    if (*GEMIMG_CONFIGURED_MODULE_FOLDER != '\0')
        places.push_back(fs::path(GEMIMG_CONFIGURED_MODULE_FOLDER) / GEMIMG_MODULE_FILE_NAME);
    return places;
}

} // namespace

const FilterModule &filterModule() {
    static std::once_flag once;
    static FilterModule loaded;
    std::call_once(once, [] {
        const host::FoundModule found = host::findModule(installedCandidates());
        loaded.module = found.module;
        loaded.failure = found.failure;
    });
    return loaded;
}

} // namespace gemimg::pixbuf
