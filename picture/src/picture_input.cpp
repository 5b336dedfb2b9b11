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

} // namespace gemimg::picture
