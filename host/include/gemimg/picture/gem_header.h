// What a host reads of a GEM raster file itself, before the module gets it: the header words,
// whether the file can be a GEM raster image at all, and what the module's picture of it lacks.
//
// A GEM raster file starts with eight big-endian words: version, header length in words, planes,
// pattern length, pixel width and height in micrometres, width, height. A 9-word header adds a
// mode word; longer headers carry an extension, which an "XIMG" header uses for a palette
// (file_palette.h). The pixels always come from the module.
#ifndef GEMIMG_PICTURE_GEM_HEADER_H
#define GEMIMG_PICTURE_GEM_HEADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

struct HeaderCheck {
    uint64_t fileSize = 0;
    std::optional<HeaderWords> header; // when the file holds the 8 words
    // Why this cannot be a GEM raster image; empty when it may be one.
    std::string refusal;
    // What the module's picture lacks for plane counts it does not decode faithfully.
    std::vector<std::string> warnings;
};

// The header words of a file's first bytes; nothing when fewer than 16 bytes are given.
std::optional<HeaderWords> readHeaderWords(std::span<const uint8_t> start);

// The rules, in the order they are tried (the first that fails is the refusal):
//   - the file is at least 16 bytes long (the 8 header words);
//   - the version word is below 256 (real files carry 1);
//   - the header length is at least 8 words;
//   - the plane count is 1 to 32;
//   - width and height are not 0;
//   - the header, at 2 bytes a word, fits in the file.
// `start` is the file's first bytes (kHeaderLookBytes of them, or the whole file when shorter).
HeaderCheck checkHeader(std::span<const uint8_t> start, uint64_t fileSize);

// The words of a header as "1 8 1 2 372 372 640 400" (and the mode word when there is one).
std::string headerWordsText(const HeaderWords &header);

} // namespace gemimg::picture

#endif
