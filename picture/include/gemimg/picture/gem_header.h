// What a host reads of a GEM raster file itself, before the module gets it: the header words
// (header_words.h), whether the file can be a GEM raster image at all, what the module's picture
// of it lacks, and the file's own palette (file_palette.h). The pixels always come from the
// module.
#ifndef GEMIMG_PICTURE_GEM_HEADER_H
#define GEMIMG_PICTURE_GEM_HEADER_H

#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/header_words.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::picture {

struct HeaderCheck {
    uint64_t fileSize = 0;
    std::optional<HeaderWords> header; // when the file holds the 8 words
    // Why this cannot be a GEM raster image; empty when it may be one.
    std::string refusal;
    // What the module's picture lacks for plane counts it does not decode faithfully.
    std::vector<std::string> warnings;
    // The file's own palette, read whenever the header words are (also for a refused file,
    // which a host may still hand to the module).
    FilePalette filePalette;
};

// The rules, in the order they are tried (the first that fails is the refusal):
//   - the file is at least 16 bytes long (the 8 header words);
//   - the version word is below 256 (real files carry 1);
//   - the header length is at least 8 words;
//   - the plane count is 1 to 32;
//   - width and height are not 0;
//   - the header, at 2 bytes a word, fits in the file.
// `start` is the file's first bytes (kHeaderLookBytes of them, or the whole file when shorter).
HeaderCheck checkHeader(std::span<const uint8_t> start, uint64_t fileSize);

} // namespace gemimg::picture

#endif
