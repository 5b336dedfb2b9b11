/*
 * Serves the module's Read and Seek from bytes in memory and reports misuse to the running host.
 * Each Read needs its own Seek to a block start, a rule carried between calls by offset and
 * seekedSinceRead. The behaviour then decides whether the read fails and how much it delivers and
 * reports.
 */
#include "harness_file.h"

#include "allocations.h"
#include "checking_host.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gemimg::fuzz {
namespace {

// What the host writes after the bytes it delivered when it reports more than it delivered, so
// that such a file still reads the same every time.
constexpr uint8_t kFillerByte = 0x5A;

// Holds only while record is the first member of HarnessFile.
HarnessFile &fileOf(HostFile *record) {
    return *reinterpret_cast<HarnessFile *>(record);
}

bool ioAllowed() {
    return host->phase == Phase::Opening || host->phase == Phase::Reading ||
           host->phase == Phase::Seeking;
}

} // namespace

int32_t fileRead(HostFile *record, void *buffer, uint32_t count, uint32_t *countRead) {
    HarnessFile &file = fileOf(record);
    Host &h = *host;
    if (!ioAllowed()) h.fail("Read outside VwStreamOpen, VwStreamRead and VwStreamSeek");
    if (count != kBlockSize) h.fail("Read of " + std::to_string(count) + " bytes, not a block");
    if (countRead == nullptr || *countRead != kBlockSize)
        h.fail("Read without a count variable holding 4096");
    if (!allocations().contains(AllocationKind::Block, buffer, kBlockSize)) {
        h.fail("Read into memory outside the module's blocks");
        if (countRead != nullptr) *countRead = 0;
        return -1;
    }
    if (!file.seekedSinceRead) h.fail("Read without a Seek to its block before it");
    if (file.offset % kBlockSize != 0)
        h.fail("Read at offset " + std::to_string(file.offset) + ", inside a block");
    // Cleared before a read can fail, so a retry needs its own Seek too.
    file.seekedSinceRead = false;

    const Behaviour &b = *file.behaviour;
    // With failFromRead at 1, the first read succeeds and the second fails.
    if (b.reads == Reads::Failing && file.reads++ >= b.failFromRead) {
        if (countRead != nullptr) *countRead = 0;
        return -1;
    }
    // For 5000 bytes, offset 4096 leaves 904 and offset 8192 leaves 0; a plain subtraction would
    // wrap round.
    const std::size_t available =
        file.offset < file.bytes.size() ? file.bytes.size() - file.offset : 0;
    uint32_t delivered = static_cast<uint32_t>(std::min<std::size_t>(kBlockSize, available));
    if (b.reads == Reads::Short) delivered = std::min(delivered, b.maxPerRead);
    auto *out = static_cast<uint8_t *>(buffer);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (delivered > 0) std::memcpy(out, file.bytes.data() + file.offset, delivered);
    uint32_t reported = delivered;
    if (b.reads == Reads::Oversized) {
        std::memset(out + delivered, kFillerByte, kBlockSize - delivered);
        reported = b.reportedCount(delivered);
    }
    // Moves by the bytes delivered, whatever count is reported.
    file.offset += delivered;
    if (countRead != nullptr) *countRead = reported;
    return 0;
}

int32_t fileSeek(HostFile *record, uint32_t origin, uint32_t offset) {
    HarnessFile &file = fileOf(record);
    if (!ioAllowed()) host->fail("Seek outside VwStreamOpen, VwStreamRead and VwStreamSeek");
    if (origin != 0) host->fail("Seek from origin " + std::to_string(origin));
    file.offset = offset;
    file.seekedSinceRead = true;
    return 0;
}

} // namespace gemimg::fuzz
