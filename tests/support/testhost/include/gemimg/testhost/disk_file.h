// A host file object over a file on disk.
#ifndef GEMIMG_TESTHOST_DISK_FILE_H
#define GEMIMG_TESTHOST_DISK_FILE_H

#include <gemimg/host/host_error.h>
#include <gemimg/testhost/host_file.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gemimg::testhost {

// Built on the host library: its loaded module and its errors.
using host::HostError;

class DiskFile final : public HostFileBase {
  public:
    // Opens path for reading; throws HostError naming the file when it cannot.
    explicit DiskFile(const std::string &path);
    ~DiskFile() override;

    const std::string &path() const { return path_; }

  private:
    // Serves reads from a window of the file read ahead in one piece, as a host's own buffered
    // file layer would: the module reads 4096 bytes at a time, and a system call each would
    // cost more than decoding them.
    ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) override;
    // Reads straight from the file until count is met, the file ends or reading fails.
    ReadOutcome readDirect(uint32_t offset, void *buffer, uint32_t count);

    static constexpr uint32_t kWindowSize = 64 * 1024;

    std::string path_;
    int descriptor_ = -1;
    std::vector<unsigned char> window_;
    uint64_t windowOffset_ = 0;
    uint32_t windowBytes_ = 0;
};

} // namespace gemimg::testhost

#endif
