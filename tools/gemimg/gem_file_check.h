// A look at a file's first bytes before the module gets it: is it a GEM raster image at all,
// what does the module's picture of it lack, and does its header carry a palette of its own?
// The rules are the picture layer's (gemimg/picture/gem_header.h); this reads the file.
#ifndef GEMIMG_TOOLS_GEM_FILE_CHECK_H
#define GEMIMG_TOOLS_GEM_FILE_CHECK_H

#include <gemimg/picture/gem_header.h>

#include <string>

namespace gemimg::tool {

// The picture layer's check of the file's first kHeaderLookBytes (or all of it, when shorter).
// Throws ToolError(ExitTrouble) when the file cannot be read.
picture::HeaderCheck checkGemFile(const std::string &path);

} // namespace gemimg::tool

#endif
