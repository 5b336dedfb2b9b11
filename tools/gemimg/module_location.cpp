/*
 * Passes the --module option and the names fixed at build time to the host library's lookup, and
 * turns an empty result into a ToolError carrying the lookup's own explanation.
 */
#include "module_location.h"

#include "tool_error.h"

#include <gemimg/host/module_finder.h>

namespace gemimg::tool {

std::string locateModule(const std::optional<std::string> &option) {
    host::ModuleLookup lookup(
        host::HostKind::BesideTheModule,
        {GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST, GEMIMG_CONFIGURED_MODULE_FOLDER});
    lookup.given = option;
    lookup.namedWith = "--module PATH or GEMIMG_MODULE";
    const host::ModuleChoice choice = host::chooseModule(lookup);
    if (choice.path.empty()) throw ToolError(ExitTrouble, choice.failure);
    return choice.path;
}

} // namespace gemimg::tool
