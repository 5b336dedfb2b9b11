#include "output_file.h"

#include "tool_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace gemimg::tool {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannotWrite(const std::string &name, const std::string &reason) {
    throw ToolError(ExitTrouble, "cannot write " + name + ": " + reason);
}

[[noreturn]] void cannotWrite(const std::string &name, int errorNumber) {
    cannotWrite(name, systemReason(errorNumber));
}

// Whether `output` is the regular file being converted, under whatever name either is given.
// Only a regular file can be overwritten while it is read; a socket that is both standard input
// and standard output, say, is no conflict.
bool isTheInput(const struct stat &output, const std::string &input) {
    if (!S_ISREG(output.st_mode)) return false;
    struct stat read {};
    const int found = input == "-" ? ::fstat(STDIN_FILENO, &read) : ::stat(input.c_str(), &read);
    return found == 0 && S_ISREG(read.st_mode) && read.st_dev == output.st_dev &&
           read.st_ino == output.st_ino;
}

[[noreturn]] void refuseTheInput(const std::string &name, const std::string &input) {
    cannotWrite(name, "it is " +
                          (input == "-" ? std::string("standard input") : quotedPath(input)) +
                          ", the file being converted");
}

} // namespace

OutputFile::OutputFile(const std::string &path, const std::string &input)
    : name_(quotedPath(path)), destination_(path) {
    if (path == "-") {
        name_ = "standard output";
        struct stat out {};
        if (::fstat(STDOUT_FILENO, &out) == 0 && isTheInput(out, input))
            refuseTheInput(name_, input);
        toStandardOutput_ = true;
        file_ = stdout;
        return;
    }

    std::optional<mode_t> keptMode;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno != ENOENT) cannotWrite(name_, errno);
    } else if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        const bool reached = ::stat(path.c_str(), &target) == 0;
        if (reached && isTheInput(target, input)) refuseTheInput(name_, input);
        if (reached && S_ISDIR(target.st_mode)) cannotWrite(name_, EISDIR);
        // A device or a pipe behind the link (/dev/stdout on a pipe, say) is written as it is.
        if (reached && !S_ISREG(target.st_mode)) {
            openDirectly(true, S_ISFIFO(target.st_mode));
            return;
        }
        std::error_code error;
        const fs::path text = fs::read_symlink(path, error);
        cannotWrite(name_, "it is a symbolic link" +
                               (error ? std::string() : " (to " + quotedPath(text.string()) + ")") +
                               "; name the file itself, or remove the link");
    } else if (S_ISDIR(entry.st_mode)) {
        cannotWrite(name_, EISDIR);
    } else if (S_ISREG(entry.st_mode)) {
        if (isTheInput(entry, input)) refuseTheInput(name_, input);
        keptMode = entry.st_mode & 0777;
    } else {
        // A device or a pipe (/dev/null, a named pipe) is written as it is: renaming a file over
        // it would put a regular file in its place.
        openDirectly(false, S_ISFIFO(entry.st_mode));
        return;
    }

    const int fd = temporary_.create(destination_, keptMode);
    if (fd < 0) cannotWrite(name_, errno);
    // The stream has a descriptor of its own: the temporary file's stays open to name the file
    // once the stream is closed.
    const int streamFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file_ = streamFd < 0 ? nullptr : ::fdopen(streamFd, "wb");
    if (file_ == nullptr) {
        const int openFailure = errno;
        if (streamFd >= 0) ::close(streamFd);
        discard();
        cannotWrite(name_, openFailure);
    }
}

// Opens a device or a named pipe for writing. Without waiting: a named pipe that nothing reads
// from is refused at once, as an input that nothing writes to is, instead of keeping the command
// waiting for ever. Neither made nor truncated: what is opened must still be a device or a pipe
// when it is looked at, or a file that took its place in the meantime would have been cut.
void OutputFile::openDirectly(bool throughLink, bool namedPipe) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(destination_.c_str(), flags);
    if (fd < 0) {
        if (errno == ENXIO && namedPipe)
            cannotWrite(name_, "it is a named pipe that nothing reads from");
        cannotWrite(name_, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        cannotWrite(name_, "it was replaced while it was opened");
    }
    // Written as any output is, waiting for room in a pipe.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int openFailure = errno;
        ::close(fd);
        cannotWrite(name_, openFailure);
    }
    direct_ = true;
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (toStandardOutput_) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    temporary_.discard();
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
    // Naming the file at the end is what keeps a half-written picture from ever standing under
    // the output's name; the data is not forced to disk first, which would cost more than the
    // conversion. A device or a pipe, written in place, is only closed.
    int failure = 0;
    if (std::fflush(file_) != 0) failure = errno;
    if (std::fclose(file_) != 0 && failure == 0) failure = errno;
    file_ = nullptr;
    if (direct_) {
        if (failure != 0) cannotWrite(name_, failure);
        return;
    }
    if (failure == 0 && temporary_.commit() != 0) failure = errno;
    if (failure != 0) {
        discard();
        cannotWrite(name_, failure);
    }
}

} // namespace gemimg::tool
