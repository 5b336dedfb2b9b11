/*
 * Turns header fields and single data items into the bytes of a GEM raster file. ItemWriter
 * methods append to one byte vector and return the writer, so calls chain in file order. The
 * checked items test their count before writing, so a throw leaves the bytes as they were. take()
 * moves the bytes out and belongs at the end.
 */
#include "gem_items.h"

#include <stdexcept>
#include <string>

namespace gemimg::testsupport {
namespace {

void requireRange(uint32_t value, uint32_t low, uint32_t high, const char *item) {
    if (value < low || value > high)
        throw std::invalid_argument(std::string(item) + ": count " + std::to_string(value) +
                                    " outside " + std::to_string(low) + ".." +
                                    std::to_string(high));
}

} // namespace

void appendWord(std::vector<uint8_t> &bytes, uint16_t word) {
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
}

std::vector<uint8_t> headerBytes(const GemHeader &header) {
    std::vector<uint8_t> bytes;
    for (uint16_t word :
         {header.version, header.headerWords, header.planes, header.patternLength,
          header.pixelWidthMicrons, header.pixelHeightMicrons, header.width, header.height})
        appendWord(bytes, word);
    // A header of more than 9 words gets its word 8 from fillerWords, as modeWord goes out only at
    // exactly 9.
    if (header.headerWords == 9) appendWord(bytes, header.modeWord);
    for (uint16_t word : header.fillerWords)
        appendWord(bytes, word);
    return bytes;
}

ItemWriter &ItemWriter::clearRun(uint32_t n) {
    requireRange(n, 1, 127, "clearRun");
    bytes_.push_back(static_cast<uint8_t>(n));
    return *this;
}

ItemWriter &ItemWriter::setRun(uint32_t n) {
    requireRange(n, 1, 127, "setRun");
    // n stays below 0x80, so the OR only adds the top bit: 5 gives 0x85. An n of 0 would give
    // 0x80, the code of a bit string, hence the lower limit of 1.
    bytes_.push_back(static_cast<uint8_t>(0x80 | n));
    return *this;
}

ItemWriter &ItemWriter::clearRuns(uint32_t total) {
    for (; total > 127; total -= 127)
        clearRun(127);
    // A total of 300 gives runs of 127, 127 and 46. A total of 0 writes nothing, since clearRun(0)
    // would throw.
    return total > 0 ? clearRun(total) : *this;
}

ItemWriter &ItemWriter::setRuns(uint32_t total) {
    for (; total > 127; total -= 127)
        setRun(127);
    return total > 0 ? setRun(total) : *this;
}

ItemWriter &ItemWriter::bitString(std::span<const uint8_t> bytes) {
    requireRange(static_cast<uint32_t>(bytes.size()), 0, 255, "bitString");
    bytes_.push_back(0x80);
    bytes_.push_back(static_cast<uint8_t>(bytes.size()));
    return raw(bytes);
}

ItemWriter &ItemWriter::patternRun(uint8_t count, std::span<const uint8_t> pattern) {
    bytes_.push_back(0x00);
    bytes_.push_back(count);
    return raw(pattern);
}

ItemWriter &ItemWriter::scanLineRun(uint8_t n) {
    return raw({0x00, 0x00, 0xFF, n});
}

ItemWriter &ItemWriter::raw(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ItemWriter &ItemWriter::raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

} // namespace gemimg::testsupport
