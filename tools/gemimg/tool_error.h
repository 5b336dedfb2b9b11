// The error that ends work on one file (or the whole command), with its message and exit status.
#ifndef GEMIMG_TOOLS_TOOL_ERROR_H
#define GEMIMG_TOOLS_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace gemimg::tool {

// Exit statuses of the command.
enum ExitStatus {
    ExitOk = 0,
    // The input is not a GEM raster image (and --force was not given), or files of a batch failed.
    ExitRefused = 1,
    // Something around the image failed: the module, reading the input, writing the output, or
    // the command line itself.
    ExitTrouble = 2,
};

class ToolError : public std::runtime_error {
  public:
    // message is one line, without the program name.
    ToolError(ExitStatus status, const std::string &message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

  private:
    ExitStatus status_;
};

// 'path' quoted the way every message names a file.
std::string quotedPath(const std::string &path);
// strerror(errorNumber) as a string.
std::string systemReason(int errorNumber);

} // namespace gemimg::tool

#endif
