#include "output_file.h"

#include "tool_error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace gemimg::tool {
namespace fs = std::filesystem;

// The temporary files a signal must remove: one slot for each output file being written at the
// same time (a batch writes one per job). A signal handler can only use what is set aside before
// it runs: fixed buffers, and flags that are atomic without a lock, which it may read on any
// thread while other threads change them.
struct PendingFile {
    std::atomic<bool> taken{false}; // claimed by an OutputFile
    std::atomic<bool> named{false}; // `path` names the file to remove
    char path[4096];
};

namespace {

constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<bool>::is_always_lock_free);
PendingFile pendingFiles[kMostFilesAtOnce];

void onCleanupSignal(int signalNumber) {
    for (PendingFile &pending : pendingFiles)
        if (pending.named.load()) ::unlink(pending.path);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// A free slot, or null when kMostFilesAtOnce files are being written already.
PendingFile *claimPendingFile() {
    for (PendingFile &pending : pendingFiles)
        if (!pending.taken.exchange(true)) return &pending;
    return nullptr;
}

void releasePendingFile(PendingFile *&pending) {
    if (pending == nullptr) return;
    pending->named.store(false);
    pending->taken.store(false);
    pending = nullptr;
}

// The mode of a new file under the process's umask, which can only be read by setting it: read
// once, from removeTemporaryFileOnSignals() at start, before a batch starts other threads that
// make files, which a umask of 0 for that moment would give the wrong mode.
mode_t creationMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

[[noreturn]] void cannotWrite(const std::string &name, int errorNumber) {
    throw ToolError(ExitTrouble, "cannot write " + name + ": " + systemReason(errorNumber));
}

} // namespace

void removeTemporaryFileOnSignals() {
    (void)creationMode();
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
    // A device or a pipe (/dev/null, /dev/stdout, a named pipe) is written as it is: renaming a
    // file over it would put a regular file in its place.
    const fs::file_status status = fs::status(destination_, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        file_ = std::fopen(destination_.c_str(), "wb");
        if (file_ == nullptr) cannotWrite(name_, errno);
        direct_ = true;
        return;
    }

    const fs::path destination(destination_);
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    std::string hidden = ".";
    hidden += destination.filename().string() + ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    // The name is made in the signal handler's slot itself, which names it before the file
    // exists: a signal at any moment finds the file to remove, or none yet and the program ends
    // before it is made. A path too long for the slot is made without one.
    pending_ = pattern.size() < sizeof pending_->path ? claimPendingFile() : nullptr;
    char *name = pattern.data();
    if (pending_ != nullptr) {
        std::memcpy(pending_->path, pattern.c_str(), pattern.size() + 1);
        pending_->named.store(true);
        name = pending_->path;
    }
    const int fd = ::mkstemp(name);
    const int failure = errno;
    if (fd < 0) {
        releasePendingFile(pending_);
        cannotWrite(name_, failure);
    }
    temporary_ = name;
    ::fchmod(fd, creationMode());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int openFailure = errno;
        ::close(fd);
        discard();
        cannotWrite(name_, openFailure);
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (toStandardOutput_) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (direct_) return;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    releasePendingFile(pending_);
}

void OutputFile::reserve(uint64_t bytes) {
#ifdef __linux__
    // Blocks allocated up front are written faster, and a file renamed over an old one does not
    // then make the file system force its data out first. The size stays what is written.
    if (!toStandardOutput_ && !direct_ && bytes > 0)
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
    // name; the data is not forced to disk first, which would cost more than the conversion. A
    // device or a pipe, written in place, is only closed.
    int failure = 0;
    if (std::fflush(file_) != 0) failure = errno;
    if (std::fclose(file_) != 0 && failure == 0) failure = errno;
    file_ = nullptr;
    if (direct_) {
        if (failure != 0) cannotWrite(name_, failure);
        return;
    }
    if (failure == 0 && std::rename(temporary_.c_str(), destination_.c_str()) != 0) failure = errno;
    if (failure != 0) {
        discard();
        cannotWrite(name_, failure);
    }
    temporary_.clear();
    releasePendingFile(pending_);
}

} // namespace gemimg::tool
