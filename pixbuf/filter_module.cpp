#include "filter_module.h"

#include <gemimg/host/host_error.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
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

std::optional<fs::path> loaderFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&filterModule), &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    std::error_code error;
    const fs::path self = fs::canonical(info.dli_fname, error);
    if (error) return std::nullopt;
    return self.parent_path();
}

std::vector<fs::path> installedCandidates() {
    std::vector<fs::path> places;
    if (const std::optional<fs::path> folder = loaderFolder();
        folder && *GEMIMG_MODULE_FOLDER_FROM_LOADER != '\0')
        places.push_back((*folder / GEMIMG_MODULE_FOLDER_FROM_LOADER / GEMIMG_MODULE_FILE_NAME)
                             .lexically_normal());
    if (*GEMIMG_CONFIGURED_MODULE_FOLDER != '\0')
        places.push_back(fs::path(GEMIMG_CONFIGURED_MODULE_FOLDER) / GEMIMG_MODULE_FILE_NAME);
    return places;
}

FilterModule load(const std::string &path) {
    FilterModule result;
    try {
        // Kept for the life of the process: the loader is never unloaded while pictures decode.
        result.module = new host::Module(host::Module::load(path));
    } catch (const host::HostError &error) {
        result.failure = std::string("the GEM filter module could not be loaded: ") + error.what();
    }
    return result;
}

FilterModule locateAndLoad() {
    if (const char *named = std::getenv("GEMIMG_MODULE"); named != nullptr && *named != '\0')
        return load(named);
    const std::vector<fs::path> places = installedCandidates();
    std::string looked;
    for (const fs::path &place : places) {
        std::error_code error;
        if (fs::is_regular_file(place, error)) return load(place.string());
        // Built by appending: gcc 12 at -O3 misreads the sum of temporaries as an overlapping
        // copy.
        if (!looked.empty()) looked += " nor ";
        looked += '"';
        looked += place.string();
        looked += '"';
    }
    FilterModule missing;
    missing.failure = "the GEM filter module was not found: ";
    if (places.empty())
        missing.failure += "no installed place is known";
    else if (places.size() == 1)
        missing.failure.append(looked).append(" does not exist");
    else
        missing.failure.append("neither ").append(looked).append(" exists");
    missing.failure += " (name it with GEMIMG_MODULE)";
    return missing;
}

} // namespace

const FilterModule &filterModule() {
    static std::once_flag once;
    static FilterModule loaded;
    std::call_once(once, [] { loaded = locateAndLoad(); });
    return loaded;
}

} // namespace gemimg::pixbuf
