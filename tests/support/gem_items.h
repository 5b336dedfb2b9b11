// Low-level writer of GEM raster bytes: header words and single data items, in file bytes.
// The decoder delivers every data byte complemented; see complemented() in gem_reference.h.
#ifndef GEMIMG_TESTS_SUPPORT_GEM_ITEMS_H
#define GEMIMG_TESTS_SUPPORT_GEM_ITEMS_H

#include "gem_layout.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace gemimg::testsupport {

// Appends a big-endian 16-bit word.
void appendWord(std::vector<uint8_t> &bytes, uint16_t word);

// Words 0 to 7, word 8 (modeWord) when headerWords is 9, then the filler words.
std::vector<uint8_t> headerBytes(const GemHeader &header);

// Appends items to a byte sequence. Counts outside an item's range throw std::invalid_argument;
// raw() writes anything at all.
class ItemWriter {
  public:
    // Item n (1..127): n file bytes of 0x00, delivered as 0xFF.
    ItemWriter &clearRun(uint32_t n);
    // Item 0x80 | n (n 1..127): n file bytes of 0xFF, delivered as 0x00.
    ItemWriter &setRun(uint32_t n);
    // Any length, split into runs of at most 127.
    ItemWriter &clearRuns(uint32_t total);
    ItemWriter &setRuns(uint32_t total);
    // 0x80 n bytes... (n 0..255).
    ItemWriter &bitString(std::span<const uint8_t> bytes);
    // 0x00 count pattern... (count 0..255). A count of 0 at the start of a row would read as a
    // scan-line run prefix; the writer leaves that to the caller.
    ItemWriter &patternRun(uint8_t count, std::span<const uint8_t> pattern);
    // 0x00 0x00 0xFF n: the next finished row is delivered n times (once for 0 or 1).
    ItemWriter &scanLineRun(uint8_t n);
    ItemWriter &raw(std::span<const uint8_t> bytes);
    ItemWriter &raw(std::initializer_list<uint8_t> bytes);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace gemimg::testsupport

#endif
