// A PNG file as it is written: the signature, then chunks, each its length, its type, its data
// and the CRC of type and data.
#ifndef GEMIMG_TOOLS_PNG_CHUNKS_H
#define GEMIMG_TOOLS_PNG_CHUNKS_H

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace gemimg::tool {

class PngChunks {
  public:
    // Takes every byte of the file, in order.
    using Write = std::function<void(std::span<const uint8_t> bytes)>;

    // Writes the signature.
    explicit PngChunks(Write write);

    // `type` is the chunk's four letters.
    void chunk(const char *type, std::span<const uint8_t> data);

  private:
    Write write_;
};

// A 32-bit number as PNG writes it, the highest byte first.
inline void appendBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace gemimg::tool

#endif
