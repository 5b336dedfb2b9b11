/*
 * Reads the first bytes of a regular file and hands them, with the file's full size, to the
 * picture layer's header check. Failures after the open are noted first and thrown once the
 * descriptor is closed.
 */
#include "gem_file_check.h"

#include "tool_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

namespace gemimg::tool {

picture::HeaderCheck checkGemFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ToolError(ExitTrouble,
                        "cannot read " + quotedPath(path) + ": " + systemReason(errno));
    struct stat info {};
    std::array<uint8_t, picture::kHeaderLookBytes> bytes{};
    std::size_t got = 0;
    // Keeps errno from the failing call, since close may change it before the message is made; 0
    // means no failure.
    int failure = 0;
    if (::fstat(fd, &info) != 0) {
        failure = errno;
    } else if (S_ISDIR(info.st_mode)) {
        failure = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ToolError(ExitTrouble, "cannot read " + quotedPath(path) +
                                         ": not a regular file (the module "
                                         "reads a file by offset)");
    } else {
        // One read may give fewer bytes than asked for, so this goes on until the array is full or
        // the file ends.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (failure != 0)
        throw ToolError(ExitTrouble,
                        "cannot read " + quotedPath(path) + ": " + systemReason(failure));
    return picture::checkHeader(std::span(bytes.data(), got), static_cast<uint64_t>(info.st_size));
}

} // namespace gemimg::tool
