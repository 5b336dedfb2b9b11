// Where decoded bytes land. Both row types keep an output index that may run past the row (an
// item is always written whole) and past the buffer; what would fall outside the buffer is
// dropped, so nothing is ever written outside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "gem/plane_spread.h"

namespace gemimg {

// Data bytes reach the row complemented.
inline void copyComplemented(uint8_t *out, const uint8_t *bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(~bytes[i]);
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

// Planar path: each data byte spreads over four output bytes, two pixels each; plane p (0 to 3)
// owns bits 4 + p and p of every output byte. Every plane row writes every byte of the row, so
// the first plane writes whole bytes, with its own bits set or clear and the other planes' bits
// clear, and the other three planes only add their set bits: the row comes out as if each plane
// had set and cleared its own bits, for less work. (Bytes past the end of the row may keep bits
// of earlier rows; they are never delivered.)
// The output index only ever moves in steps of four, so the four bytes of a data byte lie whole
// in the buffer, unless the buffer ends inside them (its length need not be a multiple of 4).
struct PlaneRow {
    uint8_t *data;
    uint32_t capacity;
    uint32_t index;
    unsigned plane;

    // Writes each of `count` bytes, each flipped by `flip` (0xFF: the complement). A byte whose
    // four output bytes lie whole in the buffer is written as one word; where the buffer ends
    // inside or before them, byte by byte.
    void putBytes(const uint8_t *bytes, uint32_t count, uint8_t flip) {
        const uint32_t whole = index < capacity ? (capacity - index) / 4 : 0;
        const uint32_t fast = whole < count ? whole : count;
        if (fast > 0) {
            uint8_t *out = data + index;
            if (plane == 0) {
                for (uint32_t i = 0; i < fast; ++i, out += 4)
                    std::memcpy(out, &kSpread.words[bytes[i] ^ flip], 4);
            } else {
                for (uint32_t i = 0; i < fast; ++i, out += 4) {
                    uint32_t word;
                    std::memcpy(&word, out, 4);
                    word |= kSpread.words[bytes[i] ^ flip] << plane;
                    std::memcpy(out, &word, 4);
                }
            }
            index += 4 * fast;
        }
        for (uint32_t i = fast; i < count; ++i)
            putAtEnd(static_cast<uint8_t>(bytes[i] ^ flip));
    }

    void putComplemented(const uint8_t *bytes, uint32_t count) { putBytes(bytes, count, 0xFF); }

    // At the end of the buffer: byte by byte, dropping what falls outside.
    // The four output bytes come from the same table as the word path, in memory order.
    void putAtEnd(uint8_t value) {
        uint8_t spread[4];
        std::memcpy(spread, &kSpread.words[value], sizeof spread);
        for (const uint8_t bits : spread) {
            if (index < capacity) {
                const uint8_t others = plane != 0 ? data[index] : 0;
                data[index] = static_cast<uint8_t>(others | bits << plane);
            }
            ++index;
        }
    }

    // Sets (0xFF) or clears (0x00) this plane's bits in 4 * count output bytes. The first plane
    // writes the bytes whole; the others have only set bits to add, eight bytes at a time, then
    // the four of an odd count, byte by byte only where the buffer ends.
    void fill(uint8_t value, uint32_t count) {
        const uint32_t end = index + 4 * count;
        const uint32_t stop = end < capacity ? end : capacity;
        if (index < stop && plane == 0) {
            std::memset(data + index, value != 0 ? 0x11 : 0x00, stop - index);
        } else if (index < stop && value != 0) {
            const uint64_t bits = (uint64_t{kPlaneZeroBits} << 32 | kPlaneZeroBits) << plane;
            uint32_t at = index;
            for (uint32_t words = (stop - at) / 8; words > 0; --words, at += 8) {
                uint64_t word;
                std::memcpy(&word, data + at, 8);
                word |= bits;
                std::memcpy(data + at, &word, 8);
            }
            if (stop - at >= 4) {
                uint32_t word;
                std::memcpy(&word, data + at, 4);
                word |= static_cast<uint32_t>(bits);
                std::memcpy(data + at, &word, 4);
                at += 4;
            }
            for (; at < stop; ++at)
                data[at] = static_cast<uint8_t>(data[at] | (bits & 0xFF));
        }
        index = end;
    }

    void repeat(const uint8_t *pattern, uint32_t length, uint32_t copies) {
        for (uint32_t copy = 0; copy < copies; ++copy) {
            if (index >= capacity) {
                index += 4 * length * (copies - copy);
                return;
            }
            putBytes(pattern, length, 0x00);
        }
    }
};

// A row that is never delivered: its items are read to stay in step, and only the index moves,
// by `step` output bytes per data byte (1 on the byte path, 4 on the planar path).
struct SkippedRow {
    uint32_t index;
    uint32_t step;

    void putComplemented(const uint8_t * /*bytes*/, uint32_t count) { index += step * count; }
    void fill(uint8_t /*value*/, uint32_t count) { index += step * count; }
    void repeat(const uint8_t * /*pattern*/, uint32_t length, uint32_t copies) {
        index += step * length * copies;
    }
};

} // namespace gemimg
