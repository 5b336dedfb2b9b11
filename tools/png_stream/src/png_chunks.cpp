/*
 * Frames bytes as PNG chunks for a write callback, which gets the signature first, as PngChunks is
 * made. PngIdatChunks holds back the bytes it is given and sends an IDAT chunk whenever kMostBytes
 * have gathered; finish() sends the rest, so it must follow the last add().
 */
#include <gemimg/png_stream/png_chunks.h>

#include "checksums.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace gemimg::png_stream {

PngChunks::PngChunks(Write write) : write_(std::move(write)) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    write_(kSignature);
}

void PngChunks::chunk(const char *type, std::span<const uint8_t> data) {
    std::vector<uint8_t> head;
    appendBigEndian(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    // The CRC covers the type and the data but not the length, so head's first 4 bytes are
    // skipped.
    const uint32_t crc = crc32Over(crc32Over(0, std::span(head).subspan(4)), data);
    std::vector<uint8_t> tail;
    appendBigEndian(tail, crc);
    write_(head);
    if (!data.empty()) write_(data);
    write_(tail);
}

void PngIdatChunks::add(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), kMostBytes - held_.size());
        held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (held_.size() == kMostBytes) {
            chunks_.chunk("IDAT", held_);
            held_.clear();
        }
    }
}

void PngIdatChunks::finish() {
    if (!held_.empty()) chunks_.chunk("IDAT", held_);
    held_.clear();
}

} // namespace gemimg::png_stream
