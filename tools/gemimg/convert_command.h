// gemimg convert: one GEM file to one image file, or several into a folder.
#ifndef GEMIMG_TOOLS_CONVERT_COMMAND_H
#define GEMIMG_TOOLS_CONVERT_COMMAND_H

#include "console.h"
#include "image_writer.h"
#include "output_format.h"
#include "tool_error.h"

#include <gemimg/host/module.h>
#include <gemimg/picture/picture.h>
#include <gemimg/picture/session.h>

#include <functional>
#include <string>
#include <vector>

namespace gemimg::tool {

struct ConvertRequest {
    std::string input;
    std::string output; // a path, or "-" for standard output
    OutputFormat format = OutputFormat::Png;
    bool force = false; // convert files that fail the header check too
    // The file's own palette where the file has one the picture can use, or the module's.
    picture::PalettePreference palette = picture::PalettePreference::File;
    // Every plane of the file where the module can give them, or the module's default delivery.
    picture::PlanePreference planes = picture::PlanePreference::Every;
    int pngLevel = kDefaultPngLevel; // zlib's level for PNG's rows
};

// Called after each row with the part of the file done (0 to 1).
using ProgressHandler = std::function<void(double fraction)>;

// Converts one file, printing its warnings. Throws ToolError when it fails; the output is then
// left as it was.
void convertFile(const host::Module &module, const ConvertRequest &request, Console &console,
                 const ProgressHandler &progress = {});

// What a batch does with each file: the request's format, force, palette and planes (its input and
// output are ignored).
// Converts every input into `folder` (made when missing) under its own name with the format's
// extension, going on past failures; prints a summary line and then every failure. With `jobs`
// above 1, that many files are converted at once (at most kMostFilesAtOnce), with the same
// files written, the same messages in the inputs' order and the same result. Returns ExitOk, or
// ExitRefused when any file failed. Throws ToolError(ExitTrouble) before converting anything
// when an output would be one of the inputs.
ExitStatus convertIntoFolder(const host::Module &module, const std::vector<std::string> &inputs,
                             const std::string &folder, const ConvertRequest &each, unsigned jobs,
                             Console &console);

// Jobs of a batch when none are asked for: one per processor.
unsigned defaultJobs();

// The session options a request asks for.
picture::SessionOptions sessionOptions(const ConvertRequest &request);

} // namespace gemimg::tool

#endif
