/*
 * Gives messages their shared forms: a path in single quotes, an errno value as text.
 */
#include "tool_error.h"

#include <cstring>

namespace gemimg::tool {

std::string quotedPath(const std::string &path) {
    return "'" + path + "'";
}

std::string systemReason(int errorNumber) {
    return std::strerror(errorNumber);
}

} // namespace gemimg::tool
