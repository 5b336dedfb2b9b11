/*
 * Chooses the path of the module to test and loads it on first use.
 */
#include "module_under_test.h"

#include <gemimg/host/host_error.h>

#include <cstdlib>

namespace gemimg::testsupport {

std::string moduleUnderTestPath() {
    // A variable that is set but empty counts as unset.
    if (const char *chosen = std::getenv("GEMIMG_MODULE"); chosen != nullptr && *chosen != '\0')
        return chosen;
#ifdef GEMIMG_MODULE_PATH
    return GEMIMG_MODULE_PATH;
#else
    return {};
#endif
}

const host::Module &moduleUnderTest() {
    // If the lambda throws, the static stays uninitialised and the next call tries again.
    static const host::Module module = [] {
        const std::string path = moduleUnderTestPath();
        if (path.empty()) throw host::HostError("no module to test: set GEMIMG_MODULE");
        return host::Module::load(path);
    }();
    return module;
}

} // namespace gemimg::testsupport
