// What --help prints for the program and for each command.
#ifndef GEMIMG_TOOLS_HELP_TEXT_H
#define GEMIMG_TOOLS_HELP_TEXT_H

#include "arguments.h"

#include <string>

namespace gemimg::tool {

std::string helpText(Command command);
std::string versionText();

} // namespace gemimg::tool

#endif
