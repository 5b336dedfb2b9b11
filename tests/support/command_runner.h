// Running the gemimg command as a user does: arguments and environment in; exit status, standard
// output and standard error out.
#ifndef GEMIMG_TESTS_SUPPORT_COMMAND_RUNNER_H
#define GEMIMG_TESTS_SUPPORT_COMMAND_RUNNER_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gemimg::tooltest {

struct RunOptions {
    // Environment changes: a value sets the variable, nothing removes it. By default
    // GEMIMG_MODULE names the module under test.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The largest file the command may write (RLIMIT_FSIZE), with SIGXFSZ ignored, so a write
    // past it fails with EFBIG.
    std::optional<uint64_t> fileSizeLimit;
    // With fileSizeLimit, SIGXFSZ keeps its default action, as under `ulimit -f`: a write past
    // the limit ends the command by that signal.
    bool fileSizeSignal = false;
    // Standard error is a pseudo-terminal instead of a file.
    bool errorsToTerminal = false;
    std::string workingFolder; // empty: the test's own
    // What standard input is opened from: a named pipe a test writes into, a terminal, a device.
    std::string standardInput = "/dev/null";
    // What standard output is opened on for writing (/dev/full, say) instead of the file
    // RunResult::output is read from; "closed": the command starts with it closed.
    std::string standardOutput;
    // A command still running after this many seconds is ended by SIGALRM, so that a test of
    // something that must not wait fails instead of waiting with it (0: no limit).
    unsigned secondsAllowed = 0;
    // Run by root, the command runs as the user nobody instead, for whom permissions count.
    bool unprivileged = false;
};

struct RunResult {
    bool exited = false; // by exit, not by a signal
    int status = -1;     // the exit status when it exited
    int signal = 0;      // the signal that ended it otherwise
    std::string output;
    std::string errors;
    // "exited 2" or "killed by signal 15", then standard error, for test messages.
    std::string describe() const;
};

// The gemimg command this build made.
std::string commandPath();

// The program's path on PATH (or at a path given with a slash), if it is there.
std::optional<std::string> findProgram(const std::string &name);

// Runs `program` (a path) with the arguments; `program` defaults to the gemimg command.
RunResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options = {},
                     const std::string &program = commandPath());

// A started command that the test can signal before it ends; `program` defaults to the gemimg
// command.
class RunningCommand {
  public:
    RunningCommand(const std::vector<std::string> &arguments, const RunOptions &options = {},
                   const std::string &program = commandPath());
    ~RunningCommand();
    RunningCommand(const RunningCommand &) = delete;
    RunningCommand &operator=(const RunningCommand &) = delete;

    void sendSignal(int signalNumber) const;
    pid_t pid() const { return pid_; }
    // Waits for the end and collects what it wrote.
    RunResult wait();

  private:
    pid_t pid_ = -1;
    std::string outputPath_;
    std::string errorsPath_;
};

} // namespace gemimg::tooltest

#endif
