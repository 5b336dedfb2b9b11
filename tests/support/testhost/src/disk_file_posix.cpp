#include <gemimg/host/host_error.h>
#include <gemimg/testhost/disk_file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gemimg::testhost {

DiskFile::DiskFile(const std::string &path) : path_(path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) throw HostError("cannot open '" + path + "': " + std::strerror(errno));
}

DiskFile::~DiskFile() {
    ::close(descriptor_);
}

HostFileBase::ReadOutcome DiskFile::readDirect(uint32_t offset, void *buffer, uint32_t count) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    uint32_t done = 0;
    // pread may return fewer bytes than asked before the end of the file; keep going until the
    // count is met or the file ends, as a host's own file layer would.
    while (done < count) {
        const ssize_t got = ::pread(descriptor_, bytes + done, count - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {done, done, -1};
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return {done, done, 0};
}

} // namespace gemimg::testhost
