// The part of a file that has arrived so far, as a host file object the module reads through.
#ifndef GEMIMG_PIXBUF_ARRIVED_FILE_H
#define GEMIMG_PIXBUF_ARRIVED_FILE_H

#include <gemimg/host/host_file.h>

#include <cstdint>
#include <span>
#include <vector>

namespace gemimg::pixbuf {

// The module takes a short read for the end of the file. While the file is still arriving, a
// short read only means the bytes are not here yet: the file remembers it ("starved"), so that
// the loader knows the module may have decoded from bytes it made up, and where the block it
// asked for ends, so that the loader knows when reading it again can bring more.
class ArrivedFile final : public host::HostFileBase {
  public:
    void append(std::span<const uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void markComplete() { complete_ = true; }

    std::span<const uint8_t> bytes() const { return bytes_; }
    uint64_t size() const { return bytes_.size(); }
    bool complete() const { return complete_; }

    // A read since clearStarved() came short of what it asked for, before the file was complete.
    bool starved() const { return starved_; }
    // The end of the block the first such read asked for.
    uint64_t starvedUntil() const { return starvedUntil_; }
    // Every byte handed to the module so far, rereads included: the work of decoding it.
    uint64_t bytesRead() const { return bytesRead_; }
    void clearStarved() {
        starved_ = false;
        starvedUntil_ = 0;
    }

  private:
    ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) override;

    std::vector<uint8_t> bytes_;
    bool complete_ = false;
    bool starved_ = false;
    uint64_t starvedUntil_ = 0;
    uint64_t bytesRead_ = 0;
};

} // namespace gemimg::pixbuf

#endif
