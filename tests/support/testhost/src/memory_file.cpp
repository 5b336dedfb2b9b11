/*
 * Serves reads from its own copy of some bytes, and can be set to fail, deliver short or report a
 * different count.
 */
#include <gemimg/testhost/memory_file.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace gemimg::testhost {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, MemoryFileBehaviour behaviour)
    : bytes_(std::move(bytes)), behaviour_(behaviour) {}

MemoryFile::MemoryFile(std::span<const uint8_t> bytes, MemoryFileBehaviour behaviour)
    : bytes_(bytes.begin(), bytes.end()), behaviour_(behaviour) {}

HostFileBase::ReadOutcome MemoryFile::readAt(uint32_t offset, void *buffer, uint32_t count) {
    // Numbered from 0: failFromRead 2 lets two reads through and fails the third and later ones.
    const std::size_t index = readsSoFar_++;
    if (behaviour_.failFromRead && index >= *behaviour_.failFromRead) return {0, 0, -1};

    // An offset at or past the end gives 0 instead of wrapping around. For 100 bytes, offset 90
    // and count 20, 10 are available; maxBytesPerRead 4 cuts that to 4.
    const std::size_t available = offset < bytes_.size() ? bytes_.size() - offset : 0;
    std::size_t take = std::min<std::size_t>(count, available);
    if (behaviour_.maxBytesPerRead) take = std::min<std::size_t>(take, *behaviour_.maxBytesPerRead);
    if (take > 0) std::memcpy(buffer, bytes_.data() + offset, take);

    const auto delivered = static_cast<uint32_t>(take);
    return {delivered, behaviour_.reportedCount.value_or(delivered), 0};
}

} // namespace gemimg::testhost
