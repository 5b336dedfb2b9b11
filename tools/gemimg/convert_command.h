// gemimg convert: one GEM file to one image file, or several into a folder.
#ifndef GEMIMG_TOOLS_CONVERT_COMMAND_H
#define GEMIMG_TOOLS_CONVERT_COMMAND_H

#include "console.h"
#include "output_format.h"
#include "tool_error.h"

#include <gemimg/host/module.h>

#include <functional>
#include <string>
#include <vector>

namespace gemimg::tool {

struct ConvertRequest {
    std::string input;
    std::string output; // a path, or "-" for standard output
    OutputFormat format = OutputFormat::Png;
    bool force = false; // convert files that fail the header check too
};

// Called after each row with the part of the file done (0 to 1).
using ProgressHandler = std::function<void(double fraction)>;

// Converts one file, printing its warnings. Throws ToolError when it fails; the output is then
// left as it was.
void convertFile(const host::Module &module, const ConvertRequest &request, Console &console,
                 const ProgressHandler &progress = {});

// Converts every input into `folder` (made when missing) under its own name with the format's
// extension, going on past failures; prints a summary line and then every failure. Returns
// ExitOk, or ExitRefused when any file failed.
ExitStatus convertIntoFolder(const host::Module &module, const std::vector<std::string> &inputs,
                             const std::string &folder, OutputFormat format, bool force,
                             Console &console);

} // namespace gemimg::tool

#endif
