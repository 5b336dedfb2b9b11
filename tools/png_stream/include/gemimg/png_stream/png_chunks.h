// A PNG file as it is written: the signature, then chunks, each its length, its type, its data
// and the CRC of type and data; the rows' stream goes into IDAT chunks of a bounded size.
#ifndef GEMIMG_PNG_STREAM_PNG_CHUNKS_H
#define GEMIMG_PNG_STREAM_PNG_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace gemimg::png_stream {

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

// The zlib stream of the rows as IDAT chunks, each full but the last.
class PngIdatChunks {
  public:
    // The most bytes a chunk holds: larger ones would only hold more in memory.
    static constexpr std::size_t kMostBytes = 256 * 1024;

    explicit PngIdatChunks(PngChunks &chunks) : chunks_(chunks) {}

    // The next bytes of the stream; each full chunk is written as it fills.
    void add(std::span<const uint8_t> bytes);
    // After the stream's last bytes: the chunk of those not yet written, if any.
    void finish();

  private:
    PngChunks &chunks_;
    std::vector<uint8_t> held_;
};

// A 32-bit number as PNG writes it, the highest byte first.
inline void appendBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace gemimg::png_stream

#endif
