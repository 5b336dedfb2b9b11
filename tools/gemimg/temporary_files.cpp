#include "temporary_files.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace gemimg::tool {
namespace fs = std::filesystem;

namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char *>::is_always_lock_free);

// The hidden names of the temporary files that exist, one slot for each file that may be open at
// the same time (a batch writes one per job); a free slot is null. A signal handler can only use
// what is set aside before it runs, and flags and pointers that are atomic without a lock, which
// it may read on any thread while other threads change them. The names themselves belong to the
// files' owners, who change or free them only in a FileStep. Zero until used, so the table costs
// nothing to a run that writes no file.
std::atomic<const char *> namedFiles[kMostFilesAtOnce];

// Set by the first ending signal: from then on no file is made, named or removed by its owner.
std::atomic<bool> ending{false};
// Threads between the start and the end of a FileStep.
std::atomic<int> stepsUnderWay{0};

// A step that makes, names, renames or removes a file, or changes a slot. The thread holds every
// signal off for its length, so the handler never runs in the middle of it on this thread; on
// another thread the handler waits for it to end before it looks at the slots. Which of the two
// comes first is settled by the pair of flags: a step marks itself under way and then looks at
// `ending`, the handler sets `ending` and then looks at the steps, so at least one of them sees
// the other. A step that sees `ending` stops its thread there for good, signals held off, while
// the handler ends the program: the thread then never frees a name the handler may be removing,
// nor reports a failure that would end the program otherwise than by the signal.
class FileStep {
  public:
    FileStep() {
        sigset_t every;
        sigfillset(&every);
        pthread_sigmask(SIG_BLOCK, &every, &previous_);
        stepsUnderWay.fetch_add(1);
        if (ending.load()) {
            stepsUnderWay.fetch_sub(1);
            for (;;)
                ::pause();
        }
    }
    ~FileStep() {
        stepsUnderWay.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FileStep(const FileStep &) = delete;
    FileStep &operator=(const FileStep &) = delete;

  private:
    sigset_t previous_;
};

void onEndingSignal(int signalNumber) {
    ending.store(true);
    // The steps under way are on other threads and take a system call or two.
    const timespec pause{0, 50 * 1000};
    while (stepsUnderWay.load() != 0)
        nanosleep(&pause, nullptr);
    for (std::atomic<const char *> &slot : namedFiles)
        if (const char *name = slot.load()) ::unlink(name);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The signals whose default action ends the program; SIGKILL and SIGSTOP cannot be handled.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,  SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGSYS,  SIGPROF, SIGVTALRM};
#ifdef __linux__
    // Their default action ends the program here; elsewhere SIGIO and SIGPWR may be ignored.
    signals.insert(signals.end(), {SIGPOLL, SIGPWR});
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#endif
#ifdef SIGEMT
    signals.push_back(SIGEMT);
#endif
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
#endif
    return signals;
}

// Records a hidden name for the handler. Null when every slot is taken: the file is then made
// without that assurance.
std::atomic<const char *> *claimSlot(const char *name) {
    for (std::atomic<const char *> &slot : namedFiles) {
        const char *empty = nullptr;
        if (slot.compare_exchange_strong(empty, name)) return &slot;
    }
    return nullptr;
}

// Replaces the last six characters of `name` with letters and digits that differ from one call
// to the next and from one process to another. Files are made and linked exclusively, so two
// names that meet only cost another try.
void fillSuffix(std::string &name) {
    static std::atomic<uint64_t> calls{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t value =
        static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
        (static_cast<uint64_t>(::getpid()) << 16) ^ calls.fetch_add(0x9E3779B97F4A7C15u);
    // splitmix64's finish, so that neighbouring inputs give unrelated names.
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    value ^= value >> 31;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = kLetters[value % 62];
        value /= 62;
    }
}

// How many tries a hidden name gets before the folder is taken to be full of them.
constexpr int kNameTries = 100;

std::string folderOf(const std::string &destination) {
    const fs::path path(destination);
    return path.has_parent_path() ? path.parent_path().string() : ".";
}

} // namespace

void removeTemporaryFileOnSignals() {
    for (int s : endingSignals()) {
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = &onEndingSignal;
        // One handler at a time on a thread: another ending signal waits for this one's end.
        sigfillset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

std::string hiddenNameFor(const std::string &destination) {
    const std::string folder = folderOf(destination);
    std::string name = fs::path(destination).filename().string();
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t most = longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
    // "." before it and "." with six characters after it.
    const std::size_t room = most > 8 ? most - 8 : 0;
    if (name.size() > room) {
        // Cut before a character's first byte, never inside a UTF-8 sequence.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return (fs::path(folder) / ("." + name + ".XXXXXX")).string();
}

TemporaryFile::~TemporaryFile() {
    discard();
}

int TemporaryFile::create(const std::string &destination, std::optional<mode_t> mode) {
    discard();
    destination_ = destination;
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folderOf(destination).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // Named at the end through /proc/self/fd, or, where /proc is missing, by the descriptor
        // itself, which only a process that may read any file (root) may do.
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        const bool throughProc = ::access(proc, F_OK) == 0;
        if (throughProc || ::geteuid() == 0) {
            linkByEmptyPath_ = !throughProc;
            unnamed_ = true;
            fd_ = fd;
            if (mode) (void)::fchmod(fd_, *mode);
            return fd_;
        }
        ::close(fd);
    }
    // Any failure is met again, and reported, by the named file: a file system without O_TMPFILE
    // says so in several ways.
#endif
    name_ = hiddenNameFor(destination);
    {
        const FileStep step;
        for (int attempt = 0; attempt < kNameTries; ++attempt) {
            fillSuffix(name_);
            fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST) break;
        }
        if (fd < 0) {
            const int failure = errno;
            name_.clear();
            errno = failure;
            return -1;
        }
        slot_ = claimSlot(name_.c_str());
    }
    fd_ = fd;
    if (mode) (void)::fchmod(fd_, *mode);
    return fd_;
}

int TemporaryFile::commit() {
    int failure = 0;
    if (unnamed_) {
#ifdef O_TMPFILE
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
        auto linkAs = [&](const std::string &name) {
            return linkByEmptyPath_
                       ? ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH)
                       : ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        };
        const FileStep step;
        // A destination that does not exist is simply the file's first name. One that does
        // cannot be linked over: the file takes a hidden name beside it for the rename, within
        // this step, so that no signal the handler sees comes between the two.
        if (linkAs(destination_) != 0) {
            if (errno != EEXIST) {
                failure = errno;
            } else {
                std::string hidden = hiddenNameFor(destination_);
                int linked = -1;
                for (int attempt = 0; attempt < kNameTries && linked != 0; ++attempt) {
                    fillSuffix(hidden);
                    linked = linkAs(hidden);
                    if (linked != 0 && errno != EEXIST) break;
                }
                if (linked != 0) {
                    failure = errno;
                } else if (std::rename(hidden.c_str(), destination_.c_str()) != 0) {
                    failure = errno;
                    ::unlink(hidden.c_str());
                }
            }
        }
#endif
    } else {
        if (::close(fd_) != 0) failure = errno;
        fd_ = -1;
        if (failure == 0) {
            const FileStep step;
            if (std::rename(name_.c_str(), destination_.c_str()) != 0) {
                failure = errno;
            } else {
                if (slot_ != nullptr) slot_->store(nullptr);
                slot_ = nullptr;
                name_.clear();
            }
        }
    }
    if (failure != 0) {
        discard();
        errno = failure;
        return -1;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    return 0;
}

void TemporaryFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (name_.empty()) return;
    const FileStep step;
    ::unlink(name_.c_str());
    if (slot_ != nullptr) slot_->store(nullptr);
    slot_ = nullptr;
    name_.clear();
}

} // namespace gemimg::tool
