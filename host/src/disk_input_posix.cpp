#include <gemimg/host/disk_input.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gemimg::host {

std::unique_ptr<DiskInput> DiskInput::open(const std::string &path, std::string &reason) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer, maybe for ever; with it,
    // a regular file reads as ever, and anything else is told apart by fstat at once.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return adopt(descriptor, reason);
}

std::unique_ptr<DiskInput> DiskInput::openDescriptor(int descriptor, std::string &reason) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return adopt(copy, reason);
}

std::unique_ptr<DiskInput> DiskInput::adopt(int descriptor, std::string &reason) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        reason = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
        ::close(descriptor);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file (the module reads a file by offset)";
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<DiskInput>(
        new DiskInput(descriptor, static_cast<uint64_t>(info.st_size)));
}

DiskInput::~DiskInput() {
    ::close(descriptor_);
}

uint32_t DiskInput::readAt(uint64_t offset, uint8_t *buffer, uint32_t count) {
    if (count == 0) return 0;
    const auto inWindow = [&] {
        return offset >= windowOffset_ && offset + uint64_t{count} <= windowOffset_ + windowBytes_;
    };
    if (!inWindow() && count <= kWindowSize) {
        window_.resize(kWindowSize);
        windowOffset_ = offset;
        windowBytes_ = readDirect(offset, window_.data(), kWindowSize);
    }
    // A window that stops short of the request met the end of the file or a failed read; the
    // request itself is then read directly, so that it ends or fails exactly where it would.
    if (!inWindow()) return readDirect(offset, buffer, count);
    std::memcpy(buffer, window_.data() + (offset - windowOffset_), count);
    return count;
}

uint32_t DiskInput::readDirect(uint64_t offset, uint8_t *buffer, uint32_t count) {
    uint32_t done = 0;
    // pread may return fewer bytes than asked before the end of the file; keep going until the
    // count is met or the file ends.
    while (done < count) {
        const ssize_t got =
            ::pread(descriptor_, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure_ = std::strerror(errno);
            break;
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

} // namespace gemimg::host
