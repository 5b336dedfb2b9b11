#include "temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gemimg::tool {

// One slot for each temporary file that may be open at the same time (a batch writes one per
// job). A signal handler can only use what is set aside before it runs: fixed buffers, and flags
// that are atomic without a lock, which it may read on any thread while other threads change
// them.
struct PendingFile {
    std::atomic<bool> taken{false}; // claimed by a temporary file
    std::atomic<bool> named{false}; // `path` names a file that exists
    char path[4096];
};

namespace {

constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
PendingFile pendingFiles[kMostFilesAtOnce];

// Set by the first cleanup signal: from then on no file is made or renamed.
std::atomic<bool> ending{false};
// Threads between the start and the end of a FileStep.
std::atomic<int> stepsUnderWay{0};

// A step that makes or renames a file, or writes a slot's path. The thread holds the cleanup
// signals off for its length, so the handler never runs in the middle of it on this thread; on
// another thread the handler waits for it to end before it looks at the slots. Which of the two
// comes first is settled by the pair of flags: a step marks itself under way and then looks at
// `ending`, the handler sets `ending` and then looks at the steps, so at least one of them sees
// the other. A step that sees `ending` does nothing.
class FileStep {
  public:
    FileStep() {
        sigset_t signals;
        sigemptyset(&signals);
        for (int s : kCleanupSignals)
            sigaddset(&signals, s);
        pthread_sigmask(SIG_BLOCK, &signals, &previous_);
        stepsUnderWay.fetch_add(1);
        mayGoOn_ = !ending.load();
    }
    ~FileStep() {
        stepsUnderWay.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FileStep(const FileStep &) = delete;
    FileStep &operator=(const FileStep &) = delete;

    bool mayGoOn() const { return mayGoOn_; }

  private:
    sigset_t previous_;
    bool mayGoOn_;
};

void onCleanupSignal(int signalNumber) {
    ending.store(true);
    // The steps under way are on other threads and take a system call or two.
    const timespec pause{0, 50 * 1000};
    while (stepsUnderWay.load() != 0)
        nanosleep(&pause, nullptr);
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

int makeTemporaryFile(std::string &pattern, PendingFile *&pending) {
    pending = nullptr;
    const FileStep step;
    if (!step.mayGoOn()) {
        errno = EINTR;
        return -1;
    }
    // The name is made in the slot itself, so that the handler finds it as soon as the file
    // exists. A path too long for the slot is made without one.
    pending = pattern.size() < sizeof pending->path ? claimPendingFile() : nullptr;
    char *name = pattern.data();
    if (pending != nullptr) {
        std::memcpy(pending->path, pattern.c_str(), pattern.size() + 1);
        name = pending->path;
    }
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        const int failure = errno;
        releaseTemporaryFile(pending);
        errno = failure;
        return -1;
    }
    if (pending != nullptr) {
        pending->named.store(true);
        pattern = name;
    }
    // Not the owner-only mode mkstemp gives: the umask decides, as for any new file.
    ::fchmod(fd, creationMode());
    return fd;
}

int renameTemporaryFile(const std::string &temporary, const std::string &destination,
                        PendingFile *&pending) {
    const FileStep step;
    if (!step.mayGoOn()) {
        errno = EINTR;
        return -1;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) return -1;
    releaseTemporaryFile(pending);
    return 0;
}

void releaseTemporaryFile(PendingFile *&pending) {
    if (pending == nullptr) return;
    pending->named.store(false);
    pending->taken.store(false);
    pending = nullptr;
}

} // namespace gemimg::tool
