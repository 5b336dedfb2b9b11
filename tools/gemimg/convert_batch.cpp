// gemimg convert FILE... -d DIR: every file into one folder, past any that fail, one file after
// another or several at once.
#include "convert_command.h"
#include "output_file.h"
#include "progress_bar.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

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

struct BatchFile {
    std::string input;
    std::string name; // the input's file name, for the progress bar
    std::string output;
};

std::vector<BatchFile> planBatch(const std::vector<std::string> &inputs, const std::string &folder,
                                 OutputFormat format) {
    std::vector<BatchFile> files;
    for (const std::string &input : inputs)
        files.push_back(
            {input, fs::path(input).filename().string(),
             (fs::path(folder) / fs::path(input).stem()).string() + "." + formatName(format)});
    return files;
}

// Refuses the batch before anything is converted when an output it would write is one of its
// inputs, under any name (a hard link, a symbolic link, the input itself): converting it would
// destroy a file the user gave to be read.
void refuseOutputsThatAreInputs(const std::vector<BatchFile> &files) {
    std::map<std::pair<dev_t, ino_t>, const std::string *> inputs;
    for (const BatchFile &file : files) {
        struct stat found {};
        if (::stat(file.input.c_str(), &found) == 0 && S_ISREG(found.st_mode))
            inputs.emplace(std::pair(found.st_dev, found.st_ino), &file.input);
    }
    for (const BatchFile &file : files) {
        struct stat found {};
        if (::stat(file.output.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) continue;
        if (const auto same = inputs.find({found.st_dev, found.st_ino}); same != inputs.end())
            throw ToolError(ExitTrouble, file.input + ": cannot write " + quotedPath(file.output) +
                                             ": it is " + quotedPath(*same->second) +
                                             ", a file being converted");
    }
}

// Converts one file of the batch. `convertedFrom` is the earlier input converted to the same
// output, if any: two inputs of one name never overwrite each other's picture. Returns the
// failure's message, or nothing.
std::optional<std::string> convertOne(const host::Module &module, const BatchFile &file,
                                      const ConvertRequest &each,
                                      const std::optional<std::string> &convertedFrom,
                                      Console &console, const ProgressHandler &progress = {}) {
    try {
        if (convertedFrom)
            throw ToolError(ExitRefused, file.input + ": " + quotedPath(file.output) +
                                             " is already converted from " +
                                             quotedPath(*convertedFrom));
        ConvertRequest request = each;
        request.input = file.input;
        request.output = file.output;
        convertFile(module, request, console, progress);
        return std::nullopt;
    } catch (const std::exception &error) {
        return error.what();
    }
}

// One file after another, the bar showing the rows of the current one.
std::vector<std::string> convertInTurn(const host::Module &module,
                                       const std::vector<BatchFile> &files,
                                       const ConvertRequest &each, ProgressBar &bar,
                                       Console &console) {
    std::vector<std::string> failures;
    std::map<std::string, std::string> written; // output path -> the input converted there
    uint32_t finished = 0;
    for (const BatchFile &file : files) {
        bar.update(finished, 0.0, file.name);
        std::optional<std::string> earlier;
        if (const auto found = written.find(file.output); found != written.end())
            earlier = found->second;
        const auto failure = convertOne(module, file, each, earlier, console, [&](double fraction) {
            bar.update(finished, fraction, file.name);
        });
        if (failure) {
            failures.push_back(*failure);
        } else {
            written.emplace(file.output, file.input);
        }
        ++finished;
        bar.update(finished, 0.0, {});
    }
    return failures;
}

// Several files at once, on `jobs` threads. Each thread takes the next group of files that share
// an output name and converts them in turn, so that which of them is converted and which fails
// is decided as it would be one file after another. Every file's messages are kept and printed
// in the files' order, each file's once those before it are done.
std::vector<std::string> convertAtOnce(const host::Module &module,
                                       const std::vector<BatchFile> &files,
                                       const ConvertRequest &each, unsigned jobs, ProgressBar &bar,
                                       Console &console) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::string, std::size_t> groupOf;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto [found, added] = groupOf.emplace(files[i].output, groups.size());
        if (added) groups.emplace_back();
        groups[found->second].push_back(i);
    }

    struct Outcome {
        bool done = false;
        std::vector<std::string> lines;
        std::optional<std::string> failure;
    };
    std::vector<Outcome> outcomes(files.size());
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t finished = 0;
    std::atomic<std::size_t> nextGroup{0};

    auto work = [&] {
        for (std::size_t g; (g = nextGroup.fetch_add(1)) < groups.size();) {
            std::optional<std::string> convertedFrom;
            for (const std::size_t i : groups[g]) {
                Outcome outcome;
                Console kept(&outcome.lines);
                outcome.failure = convertOne(module, files[i], each, convertedFrom, kept);
                if (!outcome.failure && !convertedFrom) convertedFrom = files[i].input;
                outcome.done = true;
                const std::lock_guard lock(mutex);
                outcomes[i] = std::move(outcome);
                ++finished;
                changed.notify_one();
            }
        }
    };
    bar.update(0, 0.0, files.front().name);
    std::vector<std::thread> threads;
    const auto count = std::min<std::size_t>(jobs, groups.size());
    for (std::size_t t = 0; t < count; ++t)
        threads.emplace_back(work);

    std::vector<std::string> failures;
    for (std::size_t next = 0; next < files.size(); ++next) {
        std::unique_lock lock(mutex);
        for (;;) {
            bar.update(finished, 0.0, files[next].name);
            if (outcomes[next].done) break;
            changed.wait(lock);
        }
        Outcome outcome = std::move(outcomes[next]);
        lock.unlock();
        console.printKept(outcome.lines);
        if (outcome.failure) failures.push_back(*outcome.failure);
    }
    for (std::thread &thread : threads)
        thread.join();
    bar.update(finished, 0.0, {});
    return failures;
}

} // namespace

unsigned defaultJobs() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, kMostFilesAtOnce);
}

ExitStatus convertIntoFolder(const host::Module &module, const std::vector<std::string> &inputs,
                             const std::string &folder, const ConvertRequest &each, unsigned jobs,
                             Console &console) {
    // Its output would have no name to go by, and standard input can be read only once.
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        throw ToolError(ExitTrouble, "a batch converts named files, not standard input: use "
                                     "gemimg convert - OUT (see gemimg convert --help)");
    const std::vector<BatchFile> files = planBatch(inputs, folder, each.format);
    refuseOutputsThatAreInputs(files);
    prepareFolder(folder);
    ProgressBar bar(stderr, static_cast<uint32_t>(files.size()));
    console.setProgressBar(&bar);
    jobs = std::min(jobs, kMostFilesAtOnce);
    const std::vector<std::string> failures =
        jobs <= 1 || files.size() <= 1 ? convertInTurn(module, files, each, bar, console)
                                       : convertAtOnce(module, files, each, jobs, bar, console);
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
