// The shared library's module: found and loaded once for the process, as every host finds it.
#include "gemimg_core.h"

#include <gemimg/host/module_finder.h>

namespace gemimg::library {

// Beside this library in a build tree, in gemimg/ beside it once installed, and in the
// configured prefix's module folder.
const picture::ModuleRoutines *defaultModule(std::string &failure) {
    const host::FoundModule &found =
        host::processModule({host::HostKind::BesideTheModule,
                             {GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST,
                              GEMIMG_CONFIGURED_MODULE_FOLDER}});
    if (found.module == nullptr) {
        failure = found.failure;
        return nullptr;
    }
    return &found.module->routines();
}

} // namespace gemimg::library
