/*
 * Looks for the module on the first call and hands every caller a reference to the same stored
 * result.
 */
#include "filter_module.h"

#include <gemimg/host/module_finder.h>

#include <mutex>

namespace gemimg::pixbuf {

const FilterModule &filterModule() {
    static std::once_flag once;
    static FilterModule loaded;
    std::call_once(once, [] {
        const host::FoundModule found = host::findModule(host::installedPlaces(
            reinterpret_cast<const void *>(&filterModule), GEMIMG_MODULE_FOLDER_FROM_HOST,
            GEMIMG_CONFIGURED_MODULE_FOLDER, GEMIMG_MODULE_FILE_NAME));
        // Both fields are kept, so later callers see the first failure's text too.
        loaded.module = found.module;
        loaded.failure = found.failure;
    });
    return loaded;
}

} // namespace gemimg::pixbuf
