#include "output_file.h"

#include "tool_error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace gemimg::tool {
namespace fs = std::filesystem;
namespace {

constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

// The temporary file a signal must remove. A signal handler can only use what is set aside
// before it runs: a fixed buffer and a flag.
char pendingPath[4096];
volatile sig_atomic_t pendingSet = 0;

void onCleanupSignal(int signalNumber) {
    if (pendingSet) ::unlink(pendingPath);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Runs change with the cleanup signals held back, so the handler never sees a path half set.
template <typename Change> void withSignalsHeld(Change change) {
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int s : kCleanupSignals)
        sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &previous);
    change();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void setPending(const std::string &path) {
    withSignalsHeld([&] {
        const std::size_t n = std::min(path.size(), sizeof pendingPath - 1);
        std::memcpy(pendingPath, path.data(), n);
        pendingPath[n] = '\0';
        pendingSet = path.size() < sizeof pendingPath ? 1 : 0;
    });
}

void clearPending() {
    withSignalsHeld([] { pendingSet = 0; });
}

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

[[noreturn]] void cannotWrite(const std::string &name, int errorNumber) {
    throw ToolError(ExitTrouble, "cannot write " + name + ": " + systemReason(errorNumber));
}

} // namespace

void removeTemporaryFileOnSignals() {
    for (int s : kCleanupSignals) {
        struct sigaction action {};
        action.sa_handler = &onCleanupSignal;
        sigemptyset(&action.sa_mask);
        // A signal already ignored (a batch started with nohup, say) stays ignored.
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

OutputFile::OutputFile(const std::string &path) : name_(quotedPath(path)), destination_(path) {
    if (path == "-") {
        name_ = "standard output";
        toStandardOutput_ = true;
        file_ = stdout;
        return;
    }
    std::error_code error;
    // Writing to a symbolic link replaces the file it points to, not the link.
    if (fs::is_symlink(destination_, error)) {
        const fs::path target = fs::weakly_canonical(destination_, error);
        if (!error) destination_ = target.string();
    }
    if (fs::is_directory(destination_, error)) cannotWrite(name_, EISDIR);

    const fs::path destination(destination_);
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    std::string hidden = ".";
    hidden += destination.filename().string() + ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    // The file is made and named for the signal handler with the signals held back, so that a
    // signal right after it appears still finds it to remove.
    int fd = -1;
    int failure = 0;
    withSignalsHeld([&] {
        fd = ::mkstemp(pattern.data());
        failure = errno;
        if (fd >= 0) setPending(pattern);
    });
    if (fd < 0) cannotWrite(name_, failure);
    temporary_ = pattern;
    ::fchmod(fd, creationMode());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        failure = errno;
        ::close(fd);
        discard();
        cannotWrite(name_, failure);
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (toStandardOutput_) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    clearPending();
}

void OutputFile::reserve(uint64_t bytes) {
#ifdef __linux__
    // Blocks allocated up front are written faster, and a file renamed over an old one does not
    // then make the file system force its data out first. The size stays what is written.
    if (!toStandardOutput_ && bytes > 0)
        (void)::fallocate(::fileno(file_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#else
    (void)bytes;
#endif
}

void OutputFile::commit() {
    if (toStandardOutput_) {
        if (std::fflush(stdout) != 0) cannotWrite(name_, errno);
        return;
    }
    // The rename is what keeps a half-written picture from ever standing under the output's
    // name; the data is not forced to disk first, which would cost more than the conversion.
    int failure = 0;
    if (std::fflush(file_) != 0) failure = errno;
    if (std::fclose(file_) != 0 && failure == 0) failure = errno;
    file_ = nullptr;
    if (failure == 0 && std::rename(temporary_.c_str(), destination_.c_str()) != 0) failure = errno;
    if (failure != 0) {
        discard();
        cannotWrite(name_, failure);
    }
    temporary_.clear();
    clearPending();
}

} // namespace gemimg::tool
