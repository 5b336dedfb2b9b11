#include <gemimg/picture/picture_input.h>

#include <algorithm>
#include <cstring>

namespace gemimg::picture {
namespace {

uint32_t copyOut(std::span<const uint8_t> bytes, uint64_t offset, uint8_t *buffer, uint32_t count) {
    if (offset >= bytes.size() || count == 0) return 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() - offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
}

} // namespace

uint32_t BytesInput::readAt(uint64_t offset, uint8_t *buffer, uint32_t count) {
    return copyOut(bytes_, offset, buffer, count);
}

uint32_t ArrivingInput::readAt(uint64_t offset, uint8_t *buffer, uint32_t count) {
    return copyOut(bytes_, offset, buffer, count);
}

void PassingInput::append(std::span<const uint8_t> bytes) {
    const uint64_t end = size_ + bytes.size();
    if (size_ < headLimit_ && head_.size() == size_) {
        const auto n = static_cast<std::size_t>(std::min(end, headLimit_) - size_);
        head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const uint64_t keptFrom = std::max(size_, tailStart());
    if (end > keptFrom) {
        if (tail_.size() == tailBegin_) {
            // Nothing held: the tail starts afresh where these bytes are kept from.
            tail_.clear();
            tailBegin_ = 0;
            tailOffset_ = keptFrom;
        }
        tail_.insert(tail_.end(), bytes.end() - static_cast<std::ptrdiff_t>(end - keptFrom),
                     bytes.end());
    }
    size_ = end;
}

void PassingInput::keepOnly(uint64_t head, uint64_t from) {
    // Keeping the bytes from `from` on, and a head that reaches them, is keeping every byte.
    if (from <= head) return;
    if (headLimit_ == UINT64_MAX && head != UINT64_MAX) {
        // The first limit: what the head holds past it moves to the tail, where it is kept.
        headLimit_ = head;
        from_ = std::max(from_, from);
        const uint64_t keptFrom = tailStart();
        if (head_.size() > keptFrom) {
            tail_.assign(head_.begin() + static_cast<std::ptrdiff_t>(keptFrom), head_.end());
            tailBegin_ = 0;
            tailOffset_ = keptFrom;
        }
    } else {
        headLimit_ = std::min(headLimit_, head);
        from_ = std::max(from_, from);
    }
    if (head_.size() > headLimit_) {
        head_.resize(static_cast<std::size_t>(headLimit_));
        head_.shrink_to_fit();
    }
    const uint64_t keptFrom = tailStart();
    const uint64_t held = tail_.size() - tailBegin_;
    if (keptFrom > tailOffset_ && held > 0) {
        const auto drop = static_cast<std::size_t>(std::min(keptFrom - tailOffset_, held));
        tailBegin_ += drop;
        tailOffset_ += drop;
    }
    if (tailBegin_ == tail_.size()) {
        tail_.clear();
        tailBegin_ = 0;
    } else if (tailBegin_ >= 64 * 1024 && tailBegin_ >= tail_.size() / 2) {
        // Moving what is held to the front costs no more than the bytes let go of since the
        // last move.
        tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(tailBegin_));
        tailBegin_ = 0;
    }
    if (tail_.empty() && tail_.capacity() > 64 * 1024) tail_.shrink_to_fit();
}

uint32_t PassingInput::readAt(uint64_t offset, uint8_t *buffer, uint32_t count) {
    uint32_t done = copyOut(head_, offset, buffer, count);
    const uint64_t at = offset + done;
    const std::span<const uint8_t> tail = std::span(tail_).subspan(tailBegin_);
    if (done < count && at >= tailOffset_)
        done += copyOut(tail, at - tailOffset_, buffer + done, count - done);
    const uint64_t there = offset < size_ ? std::min<uint64_t>(count, size_ - offset) : 0;
    if (done < there) failure_ = "byte " + std::to_string(offset + done) + " is no longer kept";
    return done;
}

} // namespace gemimg::picture
