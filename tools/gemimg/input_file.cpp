#include "input_file.h"

#include "tool_error.h"

#include <gemimg/host/disk_input.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

namespace gemimg::tool {
namespace {

[[noreturn]] void cannotRead(const std::string &name, const std::string &reason) {
    throw ToolError(ExitTrouble, "cannot read " + name + ": " + reason);
}

std::string mebibytes(uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

// Everything `fd` brings until it ends, kept in memory. A descriptor that has no data yet (a
// named pipe, opened without waiting, whose writer is slow) is waited on.
std::unique_ptr<picture::PictureInput> readWhole(int fd, const std::string &name) {
    if (::isatty(fd) == 1) cannotRead(name, "it is a terminal (pipe an image in, or name a file)");
    auto input = std::make_unique<picture::ArrivingInput>();
    std::vector<uint8_t> piece(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got > 0) {
            input->append(std::span(piece).first(static_cast<std::size_t>(got)));
            if (input->size() > kMostPipedBytes)
                cannotRead(name, "it brings more than " + mebibytes(kMostPipedBytes) +
                                     ", the most gemimg reads of a pipe (save it to a file)");
            continue;
        }
        if (got == 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) cannotRead(name, systemReason(errno));
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) cannotRead(name, systemReason(errno));
    }
    input->markComplete();
    return input;
}

std::unique_ptr<picture::PictureInput> readNamedPipe(const std::string &path) {
    const std::string name = quotedPath(path);
    // Opened without O_NONBLOCK, a named pipe that nothing writes to would keep the command
    // waiting for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) cannotRead(name, systemReason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::unique_ptr<picture::PictureInput> input = readWhole(fd, name);
    // Opened without waiting, a named pipe with no writer reads as ended at once.
    if (input->size() == 0) cannotRead(name, "it is a named pipe that nothing writes to");
    return input;
}

} // namespace

std::unique_ptr<picture::PictureInput> openInput(const std::string &path) {
    if (path == "-") return readWhole(STDIN_FILENO, "standard input");
    std::string reason;
    if (std::unique_ptr<host::DiskInput> file = host::DiskInput::open(path, reason)) return file;
    // Not a regular file that can be read: a named pipe is read whole, anything else keeps
    // the reason.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISFIFO(info.st_mode)) return readNamedPipe(path);
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            reason = "not a regular file or a pipe (the module reads a file by offset)";
    }
    cannotRead(quotedPath(path), reason);
}

} // namespace gemimg::tool
