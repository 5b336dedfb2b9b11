#include <gemimg/host/host_error.h>
#include <gemimg/host/module_finder.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace gemimg::host {
namespace fs = std::filesystem;
namespace {

std::string quoted(const fs::path &place) {
    return "'" + place.string() + "'";
}

// "neither 'a' nor 'b' exists", or what there is to say of fewer places.
std::string notFound(const std::vector<fs::path> &places, const std::string &namedWith) {
    std::string looked;
    for (const fs::path &place : places) {
        // Built by appending: gcc 12 at -O3 misreads the sum of temporaries as an overlapping
        // copy.
        if (!looked.empty()) looked += " nor ";
        looked += quoted(place);
    }
    std::string failure = "the GEM filter module was not found: ";
    if (places.empty())
        failure += "no place to look in is known";
    else if (places.size() == 1)
        failure.append(looked).append(" does not exist");
    else
        failure.append("neither ").append(looked).append(" exists");
    failure.append(" (name it with ").append(namedWith).append(")");
    return failure;
}

} // namespace

std::optional<fs::path> hostFolder() {
    Dl_info info{};
    link_map *map = nullptr;
    // A routine of this file's own, with internal linkage: it lies in whichever program or
    // shared object the host library is linked into, whatever else the process has loaded.
    if (dladdr1(reinterpret_cast<const void *>(&notFound), &info, reinterpret_cast<void **>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return std::nullopt;
    // The program itself has no file name of its own there (dladdr would give its argv[0]);
    // the kernel knows its file.
    const char *file =
        map->l_name != nullptr && *map->l_name != '\0' ? map->l_name : "/proc/self/exe";
    std::error_code error;
    const fs::path self = fs::canonical(file, error);
    if (error) return std::nullopt;
    return self.parent_path();
}

std::vector<fs::path> modulePlaces(const ModuleLookup &lookup) {
    const BuiltPlaces &built = lookup.built;
    std::vector<fs::path> places;
    const auto add = [&](const fs::path &place) {
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    };
    if (const std::optional<fs::path> folder = hostFolder()) {
        if (lookup.kind == HostKind::BesideTheModule) add(*folder / built.fileName);
        if (!built.folderFromHost.empty())
            add((*folder / built.folderFromHost / built.fileName).lexically_normal());
    }
    if (!built.configuredFolder.empty())
        add((fs::path(built.configuredFolder) / built.fileName).lexically_normal());
    return places;
}

ModuleChoice chooseModule(const ModuleLookup &lookup) {
    if (lookup.given) return {*lookup.given, {}};
    if (const char *named = std::getenv("GEMIMG_MODULE"); named != nullptr && *named != '\0')
        return {named, {}};
    const std::vector<fs::path> places = modulePlaces(lookup);
    for (const fs::path &place : places) {
        std::error_code error;
        if (fs::is_regular_file(place, error)) return {place.string(), {}};
    }
    return {{}, notFound(places, lookup.namedWith)};
}

const FoundModule &processModule(const ModuleLookup &lookup) {
    static std::once_flag once;
    static FoundModule found;
    std::call_once(once, [&] {
        const ModuleChoice choice = chooseModule(lookup);
        if (choice.path.empty()) {
            found.failure = choice.failure;
            return;
        }
        try {
            found.module = new Module(Module::load(choice.path));
        } catch (const HostError &error) {
            found.failure = error.what();
        }
    });
    return found;
}

} // namespace gemimg::host
