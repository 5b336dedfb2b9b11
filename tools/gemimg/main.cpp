// gemimg: converts and describes GEM raster files through the filter module, which it loads and
// drives as a document viewer does.
#include "arguments.h"
#include "console.h"
#include "convert_command.h"
#include "help_text.h"
#include "info_command.h"
#include "module_location.h"
#include "output_file.h"
#include "tool_error.h"

#include <gemimg/host/host_error.h>
#include <gemimg/host/module.h>

#include <string>
#include <vector>

namespace gemimg::tool {
namespace {

// Never returns, so the choosers below can end on a call to it without a return value. The command
// only picks which help page the message points to.
[[noreturn]] void usageError(const std::string &message, Command command) {
    const std::string see = command == Command::Info      ? "gemimg info --help"
                            : command == Command::Convert ? "gemimg convert --help"
                                                          : "gemimg --help";
    throw ToolError(ExitTrouble, message + " (see " + see + ")");
}

// An explicit --format wins over the extension of the output. A null output means a batch into a
// folder, where there is no single name to judge by, so PNG is the default.
OutputFormat chosenFormat(const Arguments &args, const std::string *output) {
    if (args.format) {
        if (const auto format = formatNamed(*args.format)) return *format;
        usageError("unknown format '" + *args.format + "': use png, pbm, pgm, ppm, pam or pnm",
                   Command::Convert);
    }
    if (output == nullptr) return OutputFormat::Png;
    // A dash has no extension to read, so this case gets its own message ahead of the extension
    // lookup.
    if (*output == "-") usageError("writing to standard output needs --format", Command::Convert);
    if (const auto format = formatOfPath(*output)) return *format;
    usageError("cannot tell the format of '" + *output +
                   "' from its extension: give --format png, pbm, pgm, ppm, pam or pnm",
               Command::Convert);
}

picture::PalettePreference chosenPalette(const Arguments &args) {
    if (!args.palette || *args.palette == "file") return picture::PalettePreference::File;
    if (*args.palette == "module") return picture::PalettePreference::Module;
    // Both info and convert come through here, so the help page follows the command in use,
    // whereas chosenFormat serves convert alone and names it outright.
    usageError("unknown palette '" + *args.palette + "': use file or module", args.command);
}

// --planes file (the default): every plane, where the module can give them; module: its
// default delivery.
picture::PlanePreference chosenPlanes(const Arguments &args) {
    if (!args.planes || *args.planes == "file") return picture::PlanePreference::Every;
    if (*args.planes == "module") return picture::PlanePreference::Module;
    usageError("unknown planes '" + *args.planes + "': use file or module", args.command);
}

// --png-level N: zlib's level for PNG output, 0 to 9; only where PNG is written.
int chosenPngLevel(const Arguments &args, OutputFormat format) {
    if (!args.pngLevel) return kDefaultPngLevel;
    const std::string &text = *args.pngLevel;
    // Exactly one digit is accepted: "10", "-1" and an empty text are all refused. The length is
    // tested first, so text[0] is read only when it is the sole character.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        usageError("--png-level needs a level from 0 (fastest) to 9 (smallest), not '" + text + "'",
                   args.command);
    // Only a level that was actually given clashes with another format; without the option the
    // default has already been returned, and a PGM conversion goes through.
    if (format != OutputFormat::Png) usageError("--png-level is for PNG output", args.command);
    return text[0] - '0';
}

// -j N: a whole number from 1 on; without it, one job per processor.
unsigned chosenJobs(const Arguments &args) {
    if (!args.jobs) return defaultJobs();
    const std::string &text = *args.jobs;
    const bool digits = text.find_first_not_of("0123456789") == std::string::npos;
    // Nine digits at most keeps the value at 999999999 or below, which fits a 32-bit unsigned, so
    // neither stoul nor the cast below can overflow. The tests run left to right, so stoul never
    // sees text with other characters in it.
    if (!digits || text.size() > 9 || std::stoul(text) == 0)
        usageError("-j needs a number of jobs from 1 on, not '" + text + "'", args.command);
    return static_cast<unsigned>(std::stoul(text));
}

// A loading failure in the host library becomes a ToolError with its message kept.
host::Module loadModule(const Arguments &args) {
    const std::string path = locateModule(args.modulePath);
    try {
        return host::Module::load(path);
    } catch (const host::HostError &error) {
        throw ToolError(ExitTrouble, error.what());
    }
}

int run(const std::vector<std::string> &argv, Console &console) {
    const Arguments args = parseArguments(argv);
    // Help and version are answered before any operand is checked or the module is looked for, so
    // "info --help" needs neither a file nor a module.
    if (args.help) {
        writeStandardOutput(helpText(args.command));
        return ExitOk;
    }
    if (args.version) {
        writeStandardOutput(versionText());
        return ExitOk;
    }
    switch (args.command) {
    case Command::None:
        usageError("no command given", args.command);
    case Command::Info: {
        if (args.operands.empty()) usageError("info needs a FILE", args.command);
        if (args.directory || args.format || args.pngLevel)
            usageError("info writes no files", args.command);
        if (args.jobs) usageError("-j is for a batch: convert FILE... -d DIR", args.command);
        picture::SessionOptions options;
        // Every option is checked before the module is loaded, so a mistyped value is reported
        // even where no module can be found.
        options.palette = chosenPalette(args);
        options.planes = chosenPlanes(args);
        options.force = args.force;
        const host::Module module = loadModule(args);
        return describeFiles(module, args.operands, options, console);
    }
    case Command::Convert: {
        // With -d every operand is an input; without it there must be exactly two, the input and
        // then the output.
        if (args.directory) {
            if (args.operands.empty()) usageError("convert -d DIR needs a FILE", args.command);
            // Holds the settings shared by the whole batch. Its input and output stay unset here,
            // since the operands and the folder are passed separately.
            ConvertRequest each;
            each.format = chosenFormat(args, nullptr);
            each.force = args.force;
            each.palette = chosenPalette(args);
            each.planes = chosenPlanes(args);
            each.pngLevel = chosenPngLevel(args, each.format);
            const unsigned jobs = chosenJobs(args);
            const host::Module module = loadModule(args);
            // Called before converting, because an OutputFile may create its temporary file as
            // soon as it is constructed.
            removeTemporaryFileOnSignals();
            return convertIntoFolder(module, args.operands, *args.directory, each, jobs, console);
        }
        if (args.jobs) usageError("-j is for a batch: convert FILE... -d DIR", args.command);
        if (args.operands.size() != 2)
            usageError("convert needs FILE and OUT, or FILE... -d DIR", args.command);
        ConvertRequest request;
        request.input = args.operands[0];
        request.output = args.operands[1];
        request.format = chosenFormat(args, &args.operands[1]);
        request.force = args.force;
        request.palette = chosenPalette(args);
        request.planes = chosenPlanes(args);
        // Needs request.format to be set already, as the level is checked against it.
        request.pngLevel = chosenPngLevel(args, request.format);
        const host::Module module = loadModule(args);
        removeTemporaryFileOnSignals();
        convertFile(module, request, console);
        // Nothing is read back from convertFile, so a failure has to arrive as an exception to
        // change the exit status.
        return ExitOk;
    }
    }
    // Each case above returns or throws, so this is reached only by a command value that has no
    // case.
    return ExitOk;
}

} // namespace
} // namespace gemimg::tool

int main(int argc, char **argv) {
    using namespace gemimg::tool;
    // Declared outside the try block so that the handlers can still report through it.
    Console console;
    try {
        return run(std::vector<std::string>(argv, argv + argc), console);
    } catch (const ToolError &error) {
        // A ToolError brings its own exit status; any other standard exception ends with
        // ExitTrouble.
        console.error(error.what());
        return error.status();
    } catch (const std::exception &error) {
        console.error(error.what());
        return ExitTrouble;
    }
}
