// Where decoded bytes land: a row of the byte path, or one plane row of a planar row. The row
// keeps an output index that may run past the row (an item is always written whole) and past
// the buffer; what would fall outside the buffer is dropped, so nothing is ever written outside
// it.
#pragma once

#include <cstdint>
#include <cstring>

namespace gemimg {

// The complement of a word's worth of bytes, in one step.
template <typename Word> void putComplementedWord(uint8_t *out, const uint8_t *bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    word = static_cast<Word>(~word);
    std::memcpy(out, &word, sizeof word);
}

// Data bytes reach the row complemented. Bit strings are mostly a few bytes long, so they are
// copied in words of 8 bytes, the last word ending at the string's end (overlapping the one
// before it), or in two words of 4 that may overlap: never byte by byte beyond 3 bytes, and
// never outside the bytes given.
inline void copyComplemented(uint8_t *out, const uint8_t *bytes, uint32_t count) {
    if (count >= 8) {
        for (uint32_t at = 0; at + 8 < count; at += 8)
            putComplementedWord<uint64_t>(out + at, bytes + at);
        putComplementedWord<uint64_t>(out + count - 8, bytes + count - 8);
    } else if (count >= 4) {
        putComplementedWord<uint32_t>(out, bytes);
        putComplementedWord<uint32_t>(out + count - 4, bytes + count - 4);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(~bytes[i]);
    }
}

// Byte path: each data byte is one output byte.
struct ByteRow {
    uint8_t *data;
    uint32_t capacity;
    uint32_t index;

    // How many of `count` bytes from the index on still fit in the buffer.
    uint32_t room(uint32_t count) const {
        if (index >= capacity) return 0;
        return capacity - index < count ? capacity - index : count;
    }

    // Writes the complement of each of `count` file bytes.
    void putComplemented(const uint8_t *bytes, uint32_t count) {
        if (const uint32_t fits = room(count)) copyComplemented(data + index, bytes, fits);
        index += count;
    }

    // Runs are mostly a few bytes long. Where the buffer has room, a run is written in whole
    // 16-byte stores, one predictable step for most runs; the last store may run up to 15 bytes
    // past the run. That does no harm: the items after it write those bytes again, and what no
    // item writes lies past the end of the row.
    void fill(uint8_t value, uint32_t count) {
        if (index < capacity && capacity - index >= count + 15) {
            uint8_t piece[16];
            std::memset(piece, value, sizeof piece);
            for (uint32_t at = 0; at < count; at += sizeof piece)
                std::memcpy(data + index + at, piece, sizeof piece);
        } else if (const uint32_t fits = room(count)) {
            std::memset(data + index, value, fits);
        }
        index += count;
    }

    // A one-byte pattern is a fill. Otherwise the first copy comes from the pattern store, each
    // further stretch from what is already written, doubling every time, so that a short pattern
    // costs few calls. Copies past the end of the buffer only advance the index.
    void repeat(const uint8_t *pattern, uint32_t length, uint32_t copies) {
        const uint32_t total = length * copies;
        if (length == 1) {
            fill(pattern[0], total);
            return;
        }
        if (const uint32_t fits = room(total)) {
            uint8_t *out = data + index;
            uint32_t done = fits < length ? fits : length;
            std::memcpy(out, pattern, done);
            while (done < fits) {
                const uint32_t stretch = done < fits - done ? done : fits - done;
                std::memcpy(out + done, out, stretch);
                done += stretch;
            }
        }
        index += total;
    }
};

// A row (or plane row) that is never delivered: its items are read to stay in step, and only
// the index moves.
struct SkippedRow {
    uint32_t index;

    void putComplemented(const uint8_t * /*bytes*/, uint32_t count) { index += count; }
    void fill(uint8_t /*value*/, uint32_t count) { index += count; }
    void repeat(const uint8_t * /*pattern*/, uint32_t length, uint32_t copies) {
        index += length * copies;
    }
};

} // namespace gemimg
