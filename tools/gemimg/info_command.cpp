#include "info_command.h"

#include "file_session.h"

#include <gemimg/picture/description.h>

#include <string>

namespace gemimg::tool {
namespace {

// The description of one file, ready to print: its name, then the picture's lines.
std::string describeFile(const host::Module &module, const std::string &file,
                         const picture::SessionOptions &options, Console &console) {
    FileSession opened(module, file, options, console, "describing");
    return file + "\n" + picture::describePicture(opened.session());
}

} // namespace

ExitStatus describeFiles(const host::Module &module, const std::vector<std::string> &files,
                         const picture::SessionOptions &options, Console &console) {
    ExitStatus worst = ExitOk;
    bool printed = false;
    for (const std::string &file : files) {
        std::string description;
        try {
            description = describeFile(module, file, options, console);
        } catch (const ToolError &error) {
            console.error(error.what());
            if (error.status() > worst) worst = error.status();
            continue;
        }
        // A description that cannot be written ends the command: the rest would be lost too.
        writeStandardOutput((printed ? "\n" : "") + description);
        printed = true;
    }
    return worst;
}

} // namespace gemimg::tool
