// The item grammar of GEM raster data, shared by the byte path and the planar path. The first
// byte of an item decides its kind:
//   0x00 0x00 0xFF n   scan-line run: the next finished row is delivered n times (only at the
//                      start of a row)
//   0x00 b pattern     pattern run: the pattern (pattern length bytes) b times
//   0x80 n bytes       bit string: the n bytes as they are
//   0x81 to 0xFF       solid run of (byte & 0x7F) bytes of set bits
//   0x01 to 0x7F       solid run of that many bytes of clear bits
// Every data byte reaches the row complemented. The planar path decodes each plane row as the
// byte path decodes a row, into a plane row of its own, and merges the four afterwards.
#pragma once

#include <cstdint>
#include <cstring>

#include "gem/image.h"
#include "gem/row_targets.h"
#include "input/block_reader.h"

namespace gemimg {

struct ItemSource {
    BlockReader &reader;
    HostFile *file;

    uint8_t next() { return readByte(reader, file); }

    // Hands the next `count` bytes to `use(bytes, n)` in pieces: straight from the block where
    // it holds them, one at a time across a block's end and past the end of the file.
    template <typename Use> void take(uint32_t count, Use use) {
        while (count > 0) {
            const BlockBytes held = takeFromBlock(reader, count);
            if (held.count > 0) {
                use(held.data, held.count);
                count -= held.count;
            } else {
                const uint8_t byte = next();
                use(&byte, 1);
                --count;
            }
        }
    }
};

// Item bytes read straight from memory that is known to hold the whole item: no check per byte.
// `end` is where the memory ends.
struct HeldItemBytes {
    const uint8_t *at;
    const uint8_t *end;

    uint8_t next() { return *at++; }

    template <typename Use> void take(uint32_t count, Use use) {
        use(at, count);
        at += count;
    }
};

// The most bytes one item can take: a bit string, or a pattern run with its pattern.
inline uint32_t longestItem(const GemImage &image) {
    return 2 + (image.patternLength > 255 ? image.patternLength : 255u);
}

// Decodes one item from `source` (ItemSource or HeldItemBytes) into `row` (ByteRow or
// SkippedRow). A scan-line run sets `repeatCount`.
template <typename Source, typename Row>
void decodeItem(Source &source, Row &row, const GemImage &image, uint16_t &repeatCount) {
    const uint8_t first = source.next();
    if (first == 0x00) {
        const uint8_t copies = source.next();
        if (copies == 0 && row.index == 0) {
            // A scan-line run; without its 0xFF marker the item ends after the third byte.
            if (source.next() == 0xFF) repeatCount = source.next();
            return;
        }
        // The pattern is read whole even when it is repeated no times, to stay in step.
        uint8_t *store = image.pattern;
        source.take(image.patternLength, [&](const uint8_t *bytes, uint32_t count) {
            copyComplemented(store, bytes, count);
            store += count;
        });
        row.repeat(image.pattern, image.patternLength, copies);
    } else if (first == 0x80) {
        const uint8_t count = source.next();
        source.take(count,
                    [&](const uint8_t *bytes, uint32_t n) { row.putComplemented(bytes, n); });
    } else {
        // Set bits (0x81 to 0xFF) are delivered as 0x00, clear bits (0x01 to 0x7F) as 0xFF.
        row.fill(first & 0x80 ? 0x00 : 0xFF, first & 0x7F);
    }
}

// The items most rows are made of: solid runs and bit strings. Each is written in 16-byte
// pieces, the run's value or the complement of the bit string's bytes, at least kShortItem
// bytes and up to the item's end rounded up to a whole piece. Bytes written past the item are
// written again by the items after it, or lie past the end of the row. Each kind has a path of
// its own: the processor predicts which one an item takes and goes on to the next item at
// once, where working out the next item's place from this one's first byte without a branch
// would chain every item to the one before it.
//
// Needs kShortItemReach readable bytes at `source` and, in the row, an index below
// shortItemsEnd (room for the longest item's pieces); a bit string longer than kShortItem is
// taken only where the source holds all its pieces. Returns false, having read nothing, for any
// other item.
inline constexpr uint32_t kShortItem = 32;
inline constexpr uint32_t kShortItemReach = 2 + kShortItem;
// A run or a bit string holds at most 255 bytes: 256 in whole pieces.
inline constexpr uint32_t kLongestPieces = 256;

// Sixteen bytes as one value: a vector register where the target has one (SSE2 on x86-64), the
// compiler's own code of words elsewhere.
using Piece = uint64_t __attribute__((vector_size(16)));

// Where the index of `row` must stay below for short items: the row's `end`, or sooner where
// the buffer leaves no room for the longest item's pieces.
inline uint32_t shortItemsEnd(const ByteRow &row, uint32_t end) {
    if (row.capacity < kLongestPieces) return 0;
    const uint32_t roomEnd = row.capacity - kLongestPieces + 1;
    return end < roomEnd ? end : roomEnd;
}

// A row that is never delivered has no buffer to run out of.
inline uint32_t shortItemsEnd(const SkippedRow & /*row*/, uint32_t end) {
    return end;
}

inline void putComplementedPiece(uint8_t *out, const uint8_t *bytes) {
    Piece piece;
    std::memcpy(&piece, bytes, sizeof piece);
    piece = ~piece;
    std::memcpy(out, &piece, sizeof piece);
}

inline bool decodeShortItem(HeldItemBytes &source, ByteRow &row) {
    const uint8_t *at = source.at;
    const uint8_t first = at[0];
    uint8_t *out = row.data + row.index;
    if (first == 0x80) {
        const uint32_t count = at[1];
        if (count == 0) return false;
        for (uint32_t offset = 0; offset < kShortItem; offset += sizeof(Piece))
            putComplementedPiece(out + offset, at + 2 + offset);
        if (count > kShortItem) [[unlikely]] {
            if (static_cast<uint32_t>(source.end - at) < 2 + kLongestPieces) return false;
            for (uint32_t offset = kShortItem; offset < count; offset += sizeof(Piece))
                putComplementedPiece(out + offset, at + 2 + offset);
        }
        row.index += count;
        source.at = at + 2 + count;
    } else {
        // A count of 0 is a pattern run or a scan-line run.
        const uint32_t count = first & 0x7Fu;
        if (count == 0) return false;
        // Set bits (0x81 to 0xFF) are delivered as 0x00, clear bits (0x01 to 0x7F) as 0xFF.
        const uint64_t value = first & 0x80 ? uint64_t{0} : ~uint64_t{0};
        const Piece piece = {value, value};
        for (uint32_t offset = 0; offset < kShortItem; offset += sizeof(Piece))
            std::memcpy(out + offset, &piece, sizeof piece);
        if (count > kShortItem) [[unlikely]] {
            for (uint32_t offset = kShortItem; offset < count; offset += sizeof(Piece))
                std::memcpy(out + offset, &piece, sizeof piece);
        }
        row.index += count;
        source.at = at + 1;
    }
    return true;
}

// The same items in a row that is never delivered: only the index and the source move.
inline bool decodeShortItem(HeldItemBytes &source, SkippedRow &row) {
    const uint8_t *at = source.at;
    const uint8_t first = at[0];
    if (first == 0x80) {
        const uint32_t count = at[1];
        if (count == 0) return false;
        if (count > kShortItem && static_cast<uint32_t>(source.end - at) < 2 + count) return false;
        row.index += count;
        source.at = at + 2 + count;
    } else {
        const uint32_t count = first & 0x7Fu;
        if (count == 0) return false;
        row.index += count;
        source.at = at + 1;
    }
    return true;
}

} // namespace gemimg
