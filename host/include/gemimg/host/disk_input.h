// A file on disk as a picture session's input: read by offset through a window read ahead in
// one piece, as a host's own buffered file layer would (the module reads 4096 bytes at a time,
// and a system call each would cost more than decoding them).
#ifndef GEMIMG_HOST_DISK_INPUT_H
#define GEMIMG_HOST_DISK_INPUT_H

#include <gemimg/picture/picture_input.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gemimg::host {

class DiskInput final : public picture::PictureInput {
  public:
    // Opens a regular file for reading. Null, with `reason` set ("No such file or directory",
    // "not a regular file (...)"), when it cannot.
    static std::unique_ptr<DiskInput> open(const std::string &path, std::string &reason);
    // A regular file already open, read through a duplicate of `descriptor`: the descriptor
    // itself, and its position, are left as they are. Null, with `reason` set, when it is not
    // a regular file or cannot be duplicated.
    static std::unique_ptr<DiskInput> openDescriptor(int descriptor, std::string &reason);
    ~DiskInput() override;
    DiskInput(const DiskInput &) = delete;
    DiskInput &operator=(const DiskInput &) = delete;

    uint64_t size() const override { return size_; }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override;
    std::string failure() const override { return failure_; }

  private:
    DiskInput(int descriptor, uint64_t size) : descriptor_(descriptor), size_(size) {}
    // Takes `descriptor`, closing it when it is not a regular file.
    static std::unique_ptr<DiskInput> adopt(int descriptor, std::string &reason);
    // Reads straight from the file until count is met, the file ends or reading fails.
    uint32_t readDirect(uint64_t offset, uint8_t *buffer, uint32_t count);

    static constexpr uint32_t kWindowSize = 64 * 1024;
    int descriptor_;
    uint64_t size_;
    std::string failure_;
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0;
    uint32_t windowBytes_ = 0;
};

} // namespace gemimg::host

#endif
