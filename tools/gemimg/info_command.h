// gemimg info: what the module makes of each file, and the header words it read them from.
#ifndef GEMIMG_TOOLS_INFO_COMMAND_H
#define GEMIMG_TOOLS_INFO_COMMAND_H

#include "console.h"
#include "tool_error.h"

#include <gemimg/host/module.h>
#include <gemimg/picture/picture.h>
#include <gemimg/picture/session.h>

#include <string>
#include <vector>

namespace gemimg::tool {

// Describes every file on standard output, going on past files that fail; `options` are those a
// conversion would be given, to say which palette and how many planes it shows. Returns the
// worst status of any file. Throws ToolError(ExitTrouble) when standard output cannot be written.
ExitStatus describeFiles(const host::Module &module, const std::vector<std::string> &files,
                         const picture::SessionOptions &options, Console &console);

} // namespace gemimg::tool

#endif
