// Deflate blocks that only repeat what the stream already holds: literals and copies of earlier
// bytes, coded with a Huffman code made for the few symbols such a run of rows uses (a row that
// repeats one in the window is a handful of copies of 258 bytes at one distance), so that a
// copy costs a few bits and no search.
#ifndef GEMIMG_PNG_STREAM_DEFLATE_COPIES_H
#define GEMIMG_PNG_STREAM_DEFLATE_COPIES_H

#include <array>
#include <cstdint>
#include <vector>

namespace gemimg::png_stream {

class DeflateCopies {
  public:
    // The furthest back a copy may reach.
    static constexpr uint32_t kWindow = 32768;

    // Blocks go to the end of `out`, which ends on a byte boundary of the stream.
    explicit DeflateCopies(std::vector<uint8_t> &out) : out_(out) {}

    void literal(uint8_t byte);
    // `length` (3 or more) bytes that repeat those `distance` (1 to kWindow) bytes back; a
    // distance shorter than the length repeats the copied bytes themselves.
    void copy(uint32_t length, uint32_t distance);

    // Writes what is held. Not final: the stream is then on a byte boundary again, with a
    // stored block of no bytes, so that another encoder can go on. Final: the stream ends.
    void end(bool final);

  private:
    void writeHeldCopy();

    struct Symbol {
        uint16_t litlen; // 0 to 285
        uint8_t lengthExtraBits;
        uint8_t distance; // distance code, for lengths (litlen above 256)
        uint16_t lengthExtra;
        uint16_t distanceExtra;
        uint8_t distanceExtraBits;
    };
    // Blocks this long keep the symbols held, and the time to code them, small.
    static constexpr std::size_t kMostSymbols = 1 << 16;

    void writeBlock(bool final);
    void putBits(uint32_t bits, unsigned count);
    void alignToByte();

    std::vector<uint8_t> &out_;
    // A copy that the next may lengthen: rows copied from one distance make one copy.
    uint32_t heldLength_ = 0;
    uint32_t heldDistance_ = 0;
    uint64_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;
    std::vector<Symbol> symbols_;
    std::array<uint32_t, 286> litlenCounts_{};
    std::array<uint32_t, 30> distanceCounts_{};
};

} // namespace gemimg::png_stream

#endif
