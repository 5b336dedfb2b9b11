// Where a picture session's bytes come from: a file on disk, bytes in memory, or bytes that are
// still arriving. The session reads the header through it and lends it to the module; nothing
// else reads the input.
#ifndef GEMIMG_PICTURE_PICTURE_INPUT_H
#define GEMIMG_PICTURE_PICTURE_INPUT_H

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gemimg::picture {

class PictureInput {
  public:
    virtual ~PictureInput() = default;

    // The bytes there are now: the file's size once complete().
    virtual uint64_t size() const = 0;
    // False while bytes are still arriving: a read that comes short of size() then only means
    // they are not here yet.
    virtual bool complete() const { return true; }
    // Reads up to count bytes from offset into buffer; returns how many it read. Fewer than
    // there are (short of min(count, size() - offset)) means the read failed, and failure()
    // says why.
    virtual uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) = 0;
    // Why the latest failed read failed ("Input/output error"); empty when none has.
    virtual std::string failure() const { return {}; }
};

// Bytes in memory, borrowed: they must outlive the input and stay where they are.
class BytesInput final : public PictureInput {
  public:
    explicit BytesInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override;

  private:
    std::span<const uint8_t> bytes_;
};

// Bytes that arrive in pieces, kept: complete once the last has come.
class ArrivingInput final : public PictureInput {
  public:
    void append(std::span<const uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void markComplete() { complete_ = true; }
    std::span<const uint8_t> bytes() const { return bytes_; }

    uint64_t size() const override { return bytes_.size(); }
    bool complete() const override { return complete_; }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override;

  private:
    std::vector<uint8_t> bytes_;
    bool complete_ = false;
};

// Bytes that arrive in pieces, of which only those a session may still read are kept: the
// file's first bytes and those from some offset on (PictureSession::bytesStillNeeded). Until
// told otherwise, every byte is kept. Complete once the last has come.
class PassingInput final : public PictureInput {
  public:
    void append(std::span<const uint8_t> bytes);
    void markComplete() { complete_ = true; }
    // From now on only the first `head` bytes and those from `from` on are kept, of the bytes
    // here and of those to come. It only ever lets go: bytes let go of do not come back.
    void keepOnly(uint64_t head, uint64_t from);
    // The file's first bytes, as far as they are here and kept.
    std::span<const uint8_t> start() const { return head_; }
    // The bytes kept now.
    uint64_t bytesKept() const { return head_.size() + (tail_.size() - tailBegin_); }

    uint64_t size() const override { return size_; }
    bool complete() const override { return complete_; }
    // A read of bytes let go of comes short, as a failed read.
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override;
    std::string failure() const override { return failure_; }

  private:
    uint64_t tailStart() const { return std::max(headLimit_, from_); }

    uint64_t size_ = 0;
    bool complete_ = false;
    uint64_t headLimit_ = UINT64_MAX; // the bytes before it are kept in head_
    uint64_t from_ = 0;               // and those from here on, past headLimit_, in tail_
    std::vector<uint8_t> head_;       // the bytes from 0 on
    std::vector<uint8_t> tail_;       // from tail_[tailBegin_] on: the bytes from tailOffset_ on
    std::size_t tailBegin_ = 0;
    uint64_t tailOffset_ = 0;
    std::string failure_;
};

} // namespace gemimg::picture

#endif
