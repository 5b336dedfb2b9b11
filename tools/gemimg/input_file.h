// An input of the command, opened without ever waiting for a writer. A regular file is read by
// offset, as the module asks for its blocks. Standard input ("-") and named pipes cannot seek,
// so they are read whole into memory first, up to kMostPipedBytes, and decoded from there.
// Folders, devices and sockets are refused.
#ifndef GEMIMG_TOOLS_INPUT_FILE_H
#define GEMIMG_TOOLS_INPUT_FILE_H

#include <gemimg/picture/picture_input.h>

#include <cstdint>
#include <memory>
#include <string>

namespace gemimg::tool {

// The most a pipe or standard input may bring: far more than any real GEM raster file, and a
// bound on the memory an endless stream can take.
inline constexpr uint64_t kMostPipedBytes = uint64_t{256} << 20;

// "-" is standard input. Throws ToolError(ExitTrouble) when the input cannot be read: it is
// missing, not a regular file or a pipe, a named pipe that nothing writes to, a terminal, or
// longer than kMostPipedBytes.
std::unique_ptr<picture::PictureInput> openInput(const std::string &path);

} // namespace gemimg::tool

#endif
