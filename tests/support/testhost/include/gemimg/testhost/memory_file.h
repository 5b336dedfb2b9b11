// A host file object over bytes in memory, with misbehaviours for tests of the module's reader.
#ifndef GEMIMG_TESTHOST_MEMORY_FILE_H
#define GEMIMG_TESTHOST_MEMORY_FILE_H

#include <gemimg/testhost/host_file.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::testhost {

struct MemoryFileBehaviour {
    // At most this many bytes are delivered per Read (a short read); the count reports them.
    std::optional<uint32_t> maxBytesPerRead = std::nullopt;
    // The count stored for the module instead of the bytes delivered, e.g. 5000 or 0xFFFFFFFF.
    std::optional<uint32_t> reportedCount = std::nullopt;
    // Reads with this index (0 = the first Read) and all later ones fail: nothing is delivered,
    // the count stored is 0 and the result is -1.
    std::optional<std::size_t> failFromRead = std::nullopt;
};

class MemoryFile final : public HostFileBase {
  public:
    explicit MemoryFile(std::vector<uint8_t> bytes, MemoryFileBehaviour behaviour = {});
    explicit MemoryFile(std::span<const uint8_t> bytes, MemoryFileBehaviour behaviour = {});

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    MemoryFileBehaviour &behaviour() { return behaviour_; }

  private:
    ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) override;

    std::vector<uint8_t> bytes_;
    MemoryFileBehaviour behaviour_;
    std::size_t readsSoFar_ = 0;
};

} // namespace gemimg::testhost

#endif
