#include <gemimg/testhost/disk_file.h>

#include <cstring>

namespace gemimg::testhost {

HostFileBase::ReadOutcome DiskFile::readAt(uint32_t offset, void *buffer, uint32_t count) {
    const auto inWindow = [&] {
        return offset >= windowOffset_ && offset + uint64_t{count} <= windowOffset_ + windowBytes_;
    };
    if (!inWindow() && count <= kWindowSize) {
        window_.resize(kWindowSize);
        const ReadOutcome filled = readDirect(offset, window_.data(), kWindowSize);
        windowOffset_ = offset;
        windowBytes_ = filled.delivered;
    }
    // A window that stops short of the request met the end of the file or a failed read; the
    // request itself is then read directly, so that it ends or fails exactly where it would.
    if (!inWindow()) return readDirect(offset, buffer, count);
    std::memcpy(buffer, window_.data() + (offset - windowOffset_), count);
    return {count, count, 0};
}

} // namespace gemimg::testhost
