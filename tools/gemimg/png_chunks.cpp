/*
 * Frames data as PNG chunks and hands the pieces, in file order, to the Write callback.
 */
#include "png_chunks.h"

#include <libdeflate.h>

#include <cstring>
#include <vector>

namespace gemimg::tool {

PngChunks::PngChunks(Write write) : write_(std::move(write)) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The callback already runs during construction, so whatever it uses must be ready by then.
    write_(kSignature);
}

void PngChunks::chunk(const char *type, std::span<const uint8_t> data) {
    std::vector<uint8_t> head;
    appendBigEndian(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    // Starts after the four length bytes, which the CRC doesn't cover.
    uint32_t crc = libdeflate_crc32(0, head.data() + 4, 4);
    // (Given no bytes at all, it would start the CRC again.)
    if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
    std::vector<uint8_t> tail;
    appendBigEndian(tail, crc);
    write_(head);
    if (!data.empty()) write_(data);
    write_(tail);
}

} // namespace gemimg::tool
