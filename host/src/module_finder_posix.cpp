/*
 * Picks the module file to load and reports the outcome as a value: either a loaded module or a
 * sentence saying why there is none. A path named in the environment wins outright; otherwise the
 * first candidate place that is a regular file is taken. The candidates can be built from the
 * folder of the binary that holds a given address and from a configured folder.
 */
#include <gemimg/host/host_error.h>
#include <gemimg/host/module_finder.h>

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

namespace gemimg::host {
namespace fs = std::filesystem;
namespace {

// Turns a HostError into the failure text; other exceptions, such as a failed allocation, still
// reach the caller.
FoundModule load(const std::string &path) {
    FoundModule result;
    try {
        // Kept for the life of the process: hosts never unload it while pictures decode.
        result.module = new Module(Module::load(path));
    } catch (const HostError &error) {
        result.failure = std::string("the GEM filter module could not be loaded: ") + error.what();
    }
    return result;
}

} // namespace

// dladdr names the loaded object that contains the address, and canonical resolves symbolic links,
// so the folder is where the real file lies, not where a link to it does.
std::optional<fs::path> folderHolding(const void *address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
    std::error_code error;
    const fs::path self = fs::canonical(info.dli_fname, error);
    if (error) return std::nullopt;
    return self.parent_path();
}

// The order is the order of preference. A binary in /opt/x/bin with "../lib" from the host gives
// /opt/x/lib first, then the configured folder. An empty folder string drops its place, so the
// list may come back empty.
std::vector<fs::path> installedPlaces(const void *address, const std::string &folderFromHost,
                                      const std::string &configuredFolder,
                                      const std::string &fileName) {
    std::vector<fs::path> places;
    if (const std::optional<fs::path> folder = folderHolding(address);
        folder && !folderFromHost.empty())
        places.push_back((*folder / folderFromHost / fileName).lexically_normal());
    if (!configuredFolder.empty()) places.push_back(fs::path(configuredFolder) / fileName);
    return places;
}

FoundModule findModule(const std::vector<fs::path> &places) {
    // A variable set to nothing counts as unset. A named path that fails to load is reported as it
    // is, without falling back to the places.
    if (const char *named = std::getenv("GEMIMG_MODULE"); named != nullptr && *named != '\0')
        return load(named);
    std::string looked;
    for (const fs::path &place : places) {
        std::error_code error;
        // The error_code overload does not throw: a place that cannot be examined counts as absent
        // and the search goes on. The first regular file decides, even if loading it then fails.
        if (fs::is_regular_file(place, error)) return load(place.string());
        // Built by appending: gcc 12 at -O3 misreads the sum of temporaries as an overlapping
        // copy.
        if (!looked.empty()) looked += " nor ";
        looked += '"';
        looked += place.string();
        looked += '"';
    }
    FoundModule missing;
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

} // namespace gemimg::host
