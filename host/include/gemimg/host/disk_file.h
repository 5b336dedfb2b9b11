// A host file object over a file on disk.
#ifndef GEMIMG_HOST_DISK_FILE_H
#define GEMIMG_HOST_DISK_FILE_H

#include <gemimg/host/host_file.h>

#include <string>

namespace gemimg::host {

class DiskFile final : public HostFileBase {
  public:
    // Opens path for reading; throws HostError naming the file when it cannot.
    explicit DiskFile(const std::string &path);
    ~DiskFile() override;

    const std::string &path() const { return path_; }

  private:
    ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) override;

    std::string path_;
    int descriptor_ = -1;
};

} // namespace gemimg::host

#endif
