// The command line: which command, its files and its options.
#ifndef GEMIMG_TOOLS_ARGUMENTS_H
#define GEMIMG_TOOLS_ARGUMENTS_H

#include <optional>
#include <string>
#include <vector>

namespace gemimg::tool {

enum class Command { None, Info, Convert };

struct Arguments {
    Command command = Command::None;
    bool help = false;    // --help: describe the command (or the program) and stop
    bool version = false; // --version
    bool force = false;   // hand files that fail the header check to the module anyway
    std::optional<std::string> modulePath; // --module PATH
    std::optional<std::string> format;     // --format png|pbm|pgm|ppm|pam|pnm
    std::optional<std::string> directory;  // -d DIR: convert every FILE into DIR
    std::optional<std::string> palette;    // --palette file|module
    std::optional<std::string> planes;     // --planes file|module
    std::optional<std::string> pngLevel;   // --png-level 0..9
    std::optional<std::string> jobs;       // -j N: files a batch converts at once
    std::vector<std::string> operands;     // files, in order ("-" is an operand)
};

// Options may come before or after the command and between operands; "--" ends them. Throws
// ToolError(ExitTrouble) with a one-line message for anything it cannot make sense of.
Arguments parseArguments(const std::vector<std::string> &argv);

} // namespace gemimg::tool

#endif
