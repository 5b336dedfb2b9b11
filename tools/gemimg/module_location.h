// Where gemimg finds the filter module it drives.
#ifndef GEMIMG_TOOLS_MODULE_LOCATION_H
#define GEMIMG_TOOLS_MODULE_LOCATION_H

#include <optional>
#include <string>

namespace gemimg::tool {

// The module file to load, found as every host finds it (host::chooseModule), the --module
// option first: then GEMIMG_MODULE; then gemfilter.so beside the program (a build tree, where the
// two are built side by side); then the installed module, at the path from the installed
// program's folder to the module folder (bin/../lib/gemimg/gemfilter.so); then the module
// folder of the prefix the build was configured with.
//
// The first two are taken as given, so that loading reports a wrong path as it is. When none of
// the others exists, throws ToolError(ExitTrouble) naming every place looked at.
std::string locateModule(const std::optional<std::string> &option);

} // namespace gemimg::tool

#endif
