/*
 * Serves the module's reads from the bytes held so far and notes the first one that comes short
 * before the file is complete.
 */
#include "arrived_file.h"

#include <algorithm>
#include <cstring>

namespace gemimg::pixbuf {

host::HostFileBase::ReadOutcome ArrivedFile::readAt(uint32_t offset, void *buffer, uint32_t count) {
    // An offset past the end holds 0 bytes; subtracting it would wrap around.
    const uint64_t held = offset < bytes_.size() ? bytes_.size() - offset : 0;
    const auto delivered = static_cast<uint32_t>(std::min<uint64_t>(held, count));
    if (delivered > 0) std::memcpy(buffer, bytes_.data() + offset, delivered);
    bytesRead_ += delivered;
    if (delivered < count && !complete_ && !starved_) {
        starved_ = true;
        starvedUntil_ = static_cast<uint64_t>(offset) + count;
    }
    return {delivered, delivered, 0};
}

} // namespace gemimg::pixbuf
