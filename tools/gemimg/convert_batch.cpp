// gemimg convert FILE... -d DIR: every file into one folder, past any that fail.
#include "convert_command.h"
#include "progress_bar.h"

#include <filesystem>
#include <map>

namespace gemimg::tool {
namespace fs = std::filesystem;
namespace {

void prepareFolder(const std::string &folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return;
    if (fs::exists(folder, error))
        throw ToolError(ExitTrouble, "cannot write into " + quotedPath(folder) + ": not a folder");
    if (!fs::create_directory(folder, error) && error)
        throw ToolError(ExitTrouble,
                        "cannot make the folder " + quotedPath(folder) + ": " + error.message());
}

} // namespace

ExitStatus convertIntoFolder(const host::Module &module, const std::vector<std::string> &inputs,
                             const std::string &folder, const ConvertRequest &each,
                             Console &console) {
    const OutputFormat format = each.format;
    prepareFolder(folder);
    ProgressBar bar(stderr, static_cast<uint32_t>(inputs.size()));
    console.setProgressBar(&bar);

    std::vector<std::string> failures;
    // Output path -> the input written there, so that two inputs of one name never overwrite
    // each other's picture.
    std::map<std::string, std::string> written;
    uint32_t finished = 0;
    for (const std::string &input : inputs) {
        const std::string name = fs::path(input).filename().string();
        bar.update(finished, 0.0, name);
        const std::string output =
            (fs::path(folder) / fs::path(input).stem()).string() + "." + formatName(format);
        try {
            if (const auto earlier = written.find(output); earlier != written.end())
                throw ToolError(ExitRefused, input + ": " + quotedPath(output) +
                                                 " is already converted from " +
                                                 quotedPath(earlier->second));
            ConvertRequest request = each;
            request.input = input;
            request.output = output;
            convertFile(module, request, console,
                        [&](double fraction) { bar.update(finished, fraction, name); });
            written.emplace(output, input);
        } catch (const std::exception &error) {
            failures.push_back(error.what());
        }
        ++finished;
        bar.update(finished, 0.0, {});
    }
    bar.hide();
    console.setProgressBar(nullptr);

    const std::size_t total = inputs.size();
    const std::size_t converted = total - failures.size();
    std::string summary = "converted " + std::to_string(converted) + " of " +
                          std::to_string(total) + (total == 1 ? " file" : " files") + " into " +
                          quotedPath(folder);
    if (!failures.empty()) summary += " (" + std::to_string(failures.size()) + " failed)";
    console.note(summary);
    for (const std::string &failure : failures)
        console.note("failed: " + failure);
    return failures.empty() ? ExitOk : ExitRefused;
}

} // namespace gemimg::tool
