/*
 * Starts a program in a child process with a controlled environment, signals, limits and standard
 * streams, then collects its exit status and what it wrote. start() forks and becomeCommand()
 * prepares the child up to exec; finish() waits, reads the output files and deletes them.
 * runCommand does both in one go, while RunningCommand keeps the process id between the two so
 * that a test can act on the running command. With errorsToTerminal, standard error is read from a
 * pseudo-terminal while the command runs, instead of from a file afterwards.
 */
#include "support/command_runner.h"

#include "support/module_under_test.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gemimg::tooltest {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened reads as empty text, as when the child gave up before creating its
// output file.
std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only makes up a name and creates nothing. The process id separates test programs running side by
// side, the counter separates calls within one: gemimg-tool-1234-0.out, then
// gemimg-tool-1234-1.err.
std::string freshPath(const char *what) {
    static unsigned counter = 0;
    return (fs::temp_directory_path() / ("gemimg-tool-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter++) + "." + what))
        .string();
}

// The user a command of RunOptions::unprivileged runs as; looked up before fork, since the
// child of a process with threads may only make system calls.
struct Unprivileged {
    uid_t user = 65534;
    gid_t group = 65534;
};

// The ids 65534 stay in place when the system has no user called nobody.
Unprivileged nobody() {
    Unprivileged ids;
    if (const passwd *entry = ::getpwnam("nobody")) {
        ids.user = entry->pw_uid;
        ids.group = entry->pw_gid;
    }
    return ids;
}

// Gives up root for `ids`, groups and all.
bool becomeUser(const Unprivileged &ids) {
    // The user id goes last: once root is given up, the process may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(ids.group) == 0 && ::setuid(ids.user) == 0;
}

// In the child, between fork and exec: only what the command should start with.
[[noreturn]] void becomeCommand(const std::string &program,
                                const std::vector<std::string> &arguments,
                                const RunOptions &options, const std::string &module,
                                const std::string &outputPath, const std::string &errorsPath,
                                const char *terminal, const Unprivileged &ids) {
    ::setenv("GEMIMG_MODULE", module.c_str(), 1);
    // Applied after GEMIMG_MODULE is set, so an entry of that name can replace or remove the
    // default.
    for (const auto &[name, value] : options.environment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // Every signal as a command started from a shell has it, whatever the test runner changed,
    // and no core file of a command that a test ends by SIGQUIT or SIGXFSZ.
    for (int s = 1; s < NSIG; ++s)
        ::signal(s, SIG_DFL);
    // The signal mask survives exec, so a signal blocked in the test runner, SIGALRM for instance,
    // would stay blocked in the command.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit) {
        // Has to come after the loop that resets every signal, which would undo it. An ignored
        // signal stays ignored across exec.
        if (!options.fileSizeSignal) ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Changing folder comes before the opens and exec, so relative paths for standard input,
    // standard output and the program are resolved in the new folder.
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) _exit(126);
    const int in = ::open(options.standardInput.c_str(), O_RDONLY);
    // For "closed", /dev/null only fills descriptor 1 until it is closed below, which lets the
    // checks and dup2 calls run alike for all three choices.
    const int out = options.standardOutput.empty()
                        ? ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                    : options.standardOutput == "closed"
                        ? ::open("/dev/null", O_WRONLY)
                        : ::open(options.standardOutput.c_str(), O_WRONLY);
    const int err = terminal != nullptr
                        ? ::open(terminal, O_RDWR)
                        : ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.standardOutput == "closed") ::close(1);
    // Comes after the opens: the output files have mode 0600 and belong to the test's user, but
    // descriptors already open stay writable after the change. Without root the option has no
    // effect.
    if (options.unprivileged && ::geteuid() == 0 && !becomeUser(ids)) _exit(125);
    // A pending alarm is kept across exec, and SIGALRM has its default action again, so it ends
    // the command when the time is up.
    if (options.secondsAllowed > 0) ::alarm(options.secondsAllowed);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when exec failed. The child reports 127 for that, 126 for a folder or stream it
    // could not use and 125 for a failed change of user; _exit skips the exit handlers and buffers
    // copied from the test program.
    _exit(127);
}

pid_t start(const std::string &program, const std::vector<std::string> &arguments,
            const RunOptions &options, const std::string &outputPath, const std::string &errorsPath,
            const char *terminal) {
    const std::string module = testsupport::moduleUnderTestPath();
    const Unprivileged ids = options.unprivileged ? nobody() : Unprivileged{};
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + program);
    if (pid == 0)
        becomeCommand(program, arguments, options, module, outputPath, errorsPath, terminal, ids);
    return pid;
}

RunResult finish(pid_t pid, const std::string &outputPath, const std::string &errorsPath) {
    int status = 0;
    // A signal arriving in the test program interrupts the wait without the command having ended,
    // so the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("lost track of the command");
    RunResult result;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.output = readText(outputPath);
    // The path is empty when standard error went to a terminal; runOnTerminal then fills in errors
    // itself.
    if (!errorsPath.empty()) result.errors = readText(errorsPath);
    std::error_code ignored;
    fs::remove(outputPath, ignored);
    if (!errorsPath.empty()) fs::remove(errorsPath, ignored);
    return result;
}

// Runs the command with standard error on a new pseudo-terminal, reading everything it shows.
RunResult runOnTerminal(const std::string &program, const std::vector<std::string> &arguments,
                        const RunOptions &options) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // ptsname returns a pointer to static storage that a later call may overwrite, so the name is
    // copied.
    const std::string terminal = ::ptsname(master);
    const std::string outputPath = freshPath("out");
    const pid_t pid = start(program, arguments, options, outputPath, {}, terminal.c_str());
    std::string shown;
    // Keep the terminal drained so the command never waits on it; it reports an error (EIO)
    // once the command has closed its side.
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        // Waits at most 100 ms, so that the end of the command is noticed even if the terminal
        // reports nothing.
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                shown.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            break;
        }
        siginfo_t ended{};
        // WNOWAIT leaves the ended child to be collected by waitpid in finish(), which needs its
        // status. With WNOHANG, waitid also returns 0 while the child still runs, so si_pid tells
        // the two apart.
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            break;
    }
    RunResult result = finish(pid, outputPath, {});
    ::close(master);
    result.errors = shown;
    return result;
}

} // namespace

std::string RunResult::describe() const {
    std::string text =
        exited ? "exited " + std::to_string(status) : "killed by signal " + std::to_string(signal);
    if (!errors.empty()) text += ", standard error:\n" + errors;
    return text;
}

std::optional<std::string> findProgram(const std::string &name) {
    // A name with a slash is taken as a path and PATH is not searched.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    const char *path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // The <= lets an empty last entry count. For "/bin:" the second round starts at 5, the length,
    // and gives an empty folder, so the bare name is tried in the current folder.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

std::string commandPath() {
    return GEMIMG_COMMAND_PATH;
}

RunResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options,
                     const std::string &program) {
    if (options.errorsToTerminal) return runOnTerminal(program, arguments, options);
    const std::string outputPath = freshPath("out");
    const std::string errorsPath = freshPath("err");
    const pid_t pid = start(program, arguments, options, outputPath, errorsPath, nullptr);
    return finish(pid, outputPath, errorsPath);
}

RunningCommand::RunningCommand(const std::vector<std::string> &arguments, const RunOptions &options,
                               const std::string &program)
    : outputPath_(freshPath("out")), errorsPath_(freshPath("err")) {
    pid_ = start(program, arguments, options, outputPath_, errorsPath_, nullptr);
}

RunningCommand::~RunningCommand() {
    // A command that was never waited for is killed, then reaped by finish(), which also deletes
    // its output files.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish(pid_, outputPath_, errorsPath_);
    }
}

void RunningCommand::sendSignal(int signalNumber) const {
    ::kill(pid_, signalNumber);
}

RunResult RunningCommand::wait() {
    const pid_t pid = pid_;
    // Cleared before finish(), so the destructor neither signals nor waits for a process that is
    // already collected, even if finish() throws.
    pid_ = -1;
    return finish(pid, outputPath_, errorsPath_);
}

} // namespace gemimg::tooltest
