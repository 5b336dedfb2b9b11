#include "input/block_reader.h"

#include <climits>

namespace gemimg {
namespace {

constexpr int32_t kFull = static_cast<int32_t>(kBlockSize);

// Seeks the host's file to `offset` and reads one block there. Only the low 16 bits of the count
// the host reports are the block's byte count, read as a signed 16-bit number: whatever the high
// half holds is not part of it. A count above the block size is taken as the block size, so that
// nothing past the block is ever believed valid; one of 0 or less (a failed read) as nothing.
void fetchBlock(BlockReader &reader, HostFile *file, uint32_t offset) {
    reader.nextBlockOffset = offset + kBlockSize;
    uint32_t count = kBlockSize;
    if (file != nullptr) {
        file->Seek(file, 0, offset);
        file->Read(file, reader.block, kBlockSize, &count);
    } else {
        count = 0;
    }
    const auto reported = static_cast<int16_t>(count & 0xFFFF);
    reader.blockBytes = reported > kFull ? kFull : (reported < 0 ? 0 : reported);
}

} // namespace

void resetReader(BlockReader &reader) {
    reader.blockBytes = kFull;
    reader.nextBlockOffset = 0;
    reader.remaining = 0;
    reader.cursor = 0;
}

uint8_t refillReader(BlockReader &reader, HostFile *file) {
    // A short block was the last one: from here on the reader only counts bytes past the end.
    if (reader.blockBytes < kFull) {
        if (reader.remaining > INT_MIN + 1) --reader.remaining;
        return 0xFF;
    }
    fetchBlock(reader, file, reader.nextBlockOffset);
    if (reader.blockBytes <= 0) {
        reader.remaining = -1;
        return 0xFF;
    }
    reader.remaining = reader.blockBytes - 1;
    reader.cursor = 1;
    return reader.block[0];
}

uint32_t tellReader(const BlockReader &reader) {
    return reader.nextBlockOffset - kBlockSize + static_cast<uint32_t>(reader.blockBytes) -
           static_cast<uint32_t>(reader.remaining);
}

bool seekReader(BlockReader &reader, HostFile *file, uint32_t target) {
    const uint32_t start = reader.nextBlockOffset - kBlockSize;
    const auto valid = static_cast<uint32_t>(reader.blockBytes);
    if (valid > 0 && start <= target && target < start + valid) {
        // The target is in the block already held: only the host's file position is restored.
        reader.remaining = static_cast<int32_t>(start + valid - target);
        reader.cursor = target - start;
        if (file != nullptr) file->Seek(file, 0, reader.nextBlockOffset);
        return true;
    }
    const uint32_t blockStart = target & ~(kBlockSize - 1);
    fetchBlock(reader, file, blockStart);
    // When the target is at or past the end of the data, remaining comes out zero or negative and
    // counts how far past the end the target lies, exactly as if the bytes had been read there.
    reader.cursor = target - blockStart;
    reader.remaining = reader.blockBytes - static_cast<int32_t>(reader.cursor);
    return reader.blockBytes > 0;
}

} // namespace gemimg
