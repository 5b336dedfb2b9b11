// The host's file object as a module sees it, with a log of every call the module makes on it.
#ifndef GEMIMG_TESTHOST_HOST_FILE_H
#define GEMIMG_TESTHOST_HOST_FILE_H

#include <gemimg/filter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gemimg::testhost {

enum class FileOp { Read, Seek };

// One call the module made. Unused fields are 0.
struct FileCall {
    FileOp op = FileOp::Read;
    uint32_t origin = 0;    // Seek: the origin asked for
    uint32_t offset = 0;    // Seek: the offset asked for; Read: the file offset the read began at
    uint32_t requested = 0; // Read: the count asked for
    uint32_t delivered = 0; // Read: bytes written into the module's buffer
    uint32_t reported = 0;  // Read: the count stored for the module
};

// Base of the host's file objects. The module receives hostFile(): the C record sits first in a
// small standard-layout wrapper that also points back at this object, so the static callbacks
// find it again without any table. Neither copyable nor movable: the module keeps the address.
class HostFileBase {
  public:
    HostFileBase(const HostFileBase &) = delete;
    HostFileBase &operator=(const HostFileBase &) = delete;
    virtual ~HostFileBase() = default;

    HostFile *hostFile() { return &record_.file; }

    // The offset the next Read starts at: set by Seek with origin 0, advanced by Read.
    uint32_t offset() const { return offset_; }

    const std::vector<FileCall> &calls() const { return calls_; }
    std::size_t readCount() const;
    std::size_t seekCount() const;
    std::vector<uint32_t> seekOffsets() const;
    std::vector<uint32_t> readOffsets() const;
    void clearCalls() { calls_.clear(); }

  protected:
    HostFileBase();

    struct ReadOutcome {
        uint32_t delivered = 0; // bytes written into the buffer
        uint32_t reported = 0;  // count stored for the module
        int32_t result = 0;     // the routine's result: 0 success, nonzero failure
    };
    // Reads up to count bytes from offset; the base advances offset() by the bytes delivered.
    virtual ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) = 0;

  private:
    struct Record {
        HostFile file;
        HostFileBase *owner;
    };

    static int32_t readThunk(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead);
    static int32_t seekThunk(HostFile *file, uint32_t origin, uint32_t offset);
    static HostFileBase &ownerOf(HostFile *file);

    Record record_;
    uint32_t offset_ = 0;
    std::vector<FileCall> calls_;
};

} // namespace gemimg::testhost

#endif
