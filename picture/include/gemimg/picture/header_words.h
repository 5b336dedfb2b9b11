// The words a GEM raster file starts with, as a host reads them itself. Eight big-endian words:
// version, header length in words, planes, pattern length, pixel width and height in
// micrometres, width, height; a 9-word header adds a mode word, and longer headers carry an
// extension, which an "XIMG" header uses for a palette (file_palette.h).
#ifndef GEMIMG_PICTURE_HEADER_WORDS_H
#define GEMIMG_PICTURE_HEADER_WORDS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gemimg::picture {

inline constexpr std::size_t kHeaderBytes = 16;
// As much of a file's start as any host reads: the header words and an XIMG palette of up to
// 256 entries.
inline constexpr std::size_t kHeaderLookBytes = 22 + 256 * 6;

struct HeaderWords {
    uint16_t version = 0;
    uint16_t headerWords = 0;
    uint16_t planes = 0;
    uint16_t patternLength = 0;
    uint16_t pixelWidth = 0;  // micrometres
    uint16_t pixelHeight = 0; // micrometres
    uint16_t width = 0;
    uint16_t height = 0;
    std::optional<uint16_t> modeWord; // read when the header is exactly 9 words long
};

// Word `index` of a file's first bytes, big-endian; the bytes must hold it.
inline uint16_t wordOf(std::span<const uint8_t> start, std::size_t index) {
    return static_cast<uint16_t>(start[2 * index] << 8 | start[2 * index + 1]);
}

// The header words of a file's first bytes; nothing when fewer than 16 bytes are given.
std::optional<HeaderWords> readHeaderWords(std::span<const uint8_t> start);

// The words of a header as "1 8 1 2 372 372 640 400" (and the mode word when there is one).
std::string headerWordsText(const HeaderWords &header);

} // namespace gemimg::picture

#endif
