// Where gemimg finds the filter module it drives.
#ifndef GEMIMG_TOOLS_MODULE_LOCATION_H
#define GEMIMG_TOOLS_MODULE_LOCATION_H

#include <optional>
#include <string>

namespace gemimg::tool {

// The module file to load, in this order: the --module option; the GEMIMG_MODULE environment
// variable when set and not empty; gemfilter.so in the folder of the running program (a build
// tree, where the two are built side by side); the installed module, at the path from the
// installed program's folder to the module folder (bin/../lib/gemimg/gemfilter.so).
//
// The first two are taken as given, so that loading reports a wrong path as it is. Of the last
// two, the first that exists is chosen; when neither does, throws ToolError(ExitTrouble) naming
// both places.
std::string locateModule(const std::optional<std::string> &option);

// The folder of the running program.
std::string programFolder();

} // namespace gemimg::tool

#endif
