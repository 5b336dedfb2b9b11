// Buffered reading of the host's file in aligned 4096-byte blocks, with byte-exact tell and seek.
// Past the end of the file every byte reads as 0xFF.
#pragma once

#include <cstdint>

#include "gemimg/filter.h"

namespace gemimg {

inline constexpr uint32_t kBlockSize = 4096;

struct BlockReader {
    // Valid bytes in `block`: the low 16 bits of what the last Read reported, taken as 0 to 4096.
    int32_t blockBytes;
    // File offset just past the block's window: the block holds the bytes from
    // nextBlockOffset - 4096 on.
    uint32_t nextBlockOffset;
    // Bytes of the block not yet handed out. It goes negative as bytes are read past the end of
    // the file and counts those bytes, so that tell stays exact there; it is 32 bits wide so that
    // this holds for up to 2 GiB past the end, and it stops counting beyond that.
    int32_t remaining;
    // Index in `block` of the next byte to hand out.
    uint32_t cursor;
    uint8_t block[kBlockSize];
};

// Puts the reader before the first byte of the file: the first read fetches the block at 0.
void resetReader(BlockReader &reader);

// Reads the next block once the current one is used up; returns the first byte it yields.
uint8_t refillReader(BlockReader &reader, HostFile *file);

inline uint8_t readByte(BlockReader &reader, HostFile *file) {
    if (reader.remaining > 0) {
        --reader.remaining;
        return reader.block[reader.cursor++];
    }
    return refillReader(reader, file);
}

// Up to `wanted` of the bytes readByte would hand out next, taken at once from the block: as
// many as it still holds from the cursor on. None where the block is used up or the file has
// ended; readByte goes on from there.
struct BlockBytes {
    const uint8_t *data;
    uint32_t count;
};

inline BlockBytes takeFromBlock(BlockReader &reader, uint32_t wanted) {
    if (reader.remaining <= 0) return {nullptr, 0};
    const auto held = static_cast<uint32_t>(reader.remaining);
    const uint32_t count = held < wanted ? held : wanted;
    const uint8_t *data = reader.block + reader.cursor;
    reader.remaining -= static_cast<int32_t>(count);
    reader.cursor += count;
    return {data, count};
}

// A big-endian 16-bit word.
inline uint16_t readWord(BlockReader &reader, HostFile *file) {
    const uint8_t high = readByte(reader, file);
    const uint8_t low = readByte(reader, file);
    return static_cast<uint16_t>(high << 8 | low);
}

// The file offset of the next byte to be read.
uint32_t tellReader(const BlockReader &reader);

// Moves to `target`. Returns true when the target lies within the file's data (or within the
// last block the file filled); otherwise returns false and the reader stands at the target as at
// the end of the file: every byte reads 0xFF and tell reports the target.
bool seekReader(BlockReader &reader, HostFile *file, uint32_t target);

} // namespace gemimg
