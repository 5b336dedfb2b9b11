/*
 * Runs a program to its end with its three standard streams tied to files, and looks after the
 * scratch folder those files live in. runProgram() writes the input file, names two more for
 * output and errors, starts the child, waits, then reads both back into a ProgramRun. The names
 * come from one folder and counter shared by the whole process, so files of different runs do not
 * collide.
 */
#include "programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// POSIX leaves this for the program to declare. Passing it on gives the child this process's
// environment.
extern char **environ;

namespace gemimg::peer {
namespace fs = std::filesystem;
namespace {

// One folder per process, removed when the process ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "gemimg-peer-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable string, and pattern then
        // holds the real path.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch folder under " +
                                     fs::temp_directory_path().string());
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string next(const std::string &suffix) {
        // Built by appending: gcc 12 at -O3 misreads "f" + to_string(...) as an overlapping copy.
        std::string name = "f";
        name += std::to_string(counter_++);
        name += suffix;
        return (path_ / name).string();
    }

  private:
    fs::path path_;
    unsigned counter_ = 0;
};

ScratchFolder &scratch() {
    // Made on first use and destroyed at normal process exit, which removes whatever failed runs
    // left behind.
    static ScratchFolder folder;
    return folder;
}

void writeFileBytes(const std::string &path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string ProgramRun::describe(const std::string &name) const {
    std::string text = name;
    if (!exited)
        text += " was killed by a signal";
    else
        text += " exited " + std::to_string(status);
    // Without a newline find() gives npos, and substr() then takes the whole text.
    const std::string firstLine = errors.substr(0, errors.find('\n'));
    if (!firstLine.empty()) text += ": " + firstLine;
    return text;
}

std::string scratchFile(const std::string &suffix, std::span<const uint8_t> bytes) {
    const std::string path = scratch().next(suffix);
    writeFileBytes(path, bytes);
    return path;
}

std::string scratchPath(const std::string &suffix) {
    return scratch().next(suffix);
}

std::vector<uint8_t> readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramRun runProgram(const std::vector<std::string> &argv, std::span<const uint8_t> input) {
    if (argv.empty()) throw std::invalid_argument("runProgram: no program given");
    // Empty input still makes a file, so a program that reads standard input meets its end at once
    // instead of waiting on the terminal.
    const std::string in = scratchFile(".in", input);
    const std::string out = scratchPath(".out");
    const std::string err = scratchPath(".err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child, on descriptors 0, 1 and 2; the test's own streams stay as
    // they are.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char *> args;
    // The spawn call takes non-const pointers but does not change the strings. They point into
    // argv, which outlives the call, and the list must end with a null pointer.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly, so errno is not consulted.
    if (started != 0) throw std::runtime_error("cannot start " + argv[0]);

    int status = 0;
    // A signal arriving in this process can interrupt the wait with EINTR while the child still
    // runs, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("lost track of " + argv[0]);

    ProgramRun run;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    // Read after the child has ended, so what it wrote is complete. A failed run is read too,
    // since describe() quotes its errors.
    run.output = readFileBytes(out);
    const std::vector<uint8_t> errors = readFileBytes(err);
    run.errors.assign(errors.begin(), errors.end());
    std::error_code ignored;
    fs::remove(in, ignored);
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return run;
}

} // namespace gemimg::peer
