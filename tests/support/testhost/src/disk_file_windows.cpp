#include <gemimg/host/host_error.h>
#include <gemimg/testhost/disk_file.h>

#include "../../../../host/src/wide_path_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

namespace gemimg::testhost {

DiskFile::DiskFile(const std::string &path) : path_(path) {
    // Binary mode: the C runtime must not turn CR LF into LF or stop at a 0x1A byte.
    const int flags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
    const std::wstring wide = host::platform::widePath(path);
    descriptor_ = wide.empty() ? _open(path.c_str(), flags) : _wopen(wide.c_str(), flags);
    if (descriptor_ < 0) throw HostError("cannot open '" + path + "': " + std::strerror(errno));
}

DiskFile::~DiskFile() {
    _close(descriptor_);
}

HostFileBase::ReadOutcome DiskFile::readDirect(uint32_t offset, void *buffer, uint32_t count) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    // The descriptor belongs to this object alone, so seeking and then reading is as good as a
    // positioned read. 64-bit seek: offsets reach 4 GiB.
    if (_lseeki64(descriptor_, static_cast<__int64>(offset), SEEK_SET) < 0) return {0, 0, -1};
    uint32_t done = 0;
    while (done < count) {
        const int got = _read(descriptor_, bytes + done, count - done);
        if (got < 0) return {done, done, -1};
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return {done, done, 0};
}

} // namespace gemimg::testhost
