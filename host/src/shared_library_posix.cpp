#include "shared_library.h"

#include <dlfcn.h>

#include <cstring>

namespace gemimg::host::platform {

void *openLibrary(const std::string &path, std::string &error) {
    // Without a slash dlopen searches the library path; a host loads exactly the file it names.
    const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
    void *library = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
    }
    return library;
}

VwRoutine findRoutine(void *library, const char *name) {
    void *symbol = dlsym(library, name);
    // dlsym hands a code address back as a data pointer; copy its bits rather than cast it.
    VwRoutine routine = nullptr;
    static_assert(sizeof routine == sizeof symbol);
    std::memcpy(&routine, &symbol, sizeof routine);
    return routine;
}

void closeLibrary(void *library) {
    if (library != nullptr) dlclose(library);
}

} // namespace gemimg::host::platform
