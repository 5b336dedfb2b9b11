#include "output_file.h"

#include "tool_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace gemimg::tool {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannotWrite(const std::string &name, int errorNumber) {
    throw ToolError(ExitTrouble, "cannot write " + name + ": " + systemReason(errorNumber));
}

} // namespace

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
    const int fd = makeTemporaryFile(pattern, pending_);
    if (fd < 0) cannotWrite(name_, errno);
    temporary_ = pattern;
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
    releaseTemporaryFile(pending_);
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
    if (failure == 0 && renameTemporaryFile(temporary_, destination_, pending_) != 0)
        failure = errno;
    if (failure != 0) {
        discard();
        cannotWrite(name_, failure);
    }
    temporary_.clear();
}

} // namespace gemimg::tool
