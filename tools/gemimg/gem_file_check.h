// A look at a file's first bytes before the module gets it: is it a GEM raster image at all, and
// is it a variant the module turns into the picture it holds?
//
// A GEM raster file starts with eight big-endian words: version, header length in words, planes,
// pattern length, pixel width and height in micrometres, width, height; a 9-word header adds a
// mode word, and longer headers carry more (an "XIMG" header brings a palette). This check reads
// the words itself only to judge the file; the pixels always come from the module.
#ifndef GEMIMG_TOOLS_GEM_FILE_CHECK_H
#define GEMIMG_TOOLS_GEM_FILE_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::tool {

struct GemHeaderWords {
    uint16_t version = 0;
    uint16_t headerWords = 0;
    uint16_t planes = 0;
    uint16_t patternLength = 0;
    uint16_t pixelWidth = 0;  // micrometres
    uint16_t pixelHeight = 0; // micrometres
    uint16_t width = 0;
    uint16_t height = 0;
    std::optional<uint16_t> modeWord; // read when the header is exactly 9 words long
    // An extended header starting with "XIMG" and colour model 0 (RGB): the number of palette
    // entries it holds.
    std::optional<uint32_t> ximgPaletteEntries;
};

struct GemFileCheck {
    uint64_t fileSize = 0;
    std::optional<GemHeaderWords> header; // when the file holds the 8 words
    // Why this cannot be a GEM raster image; empty when it may be one.
    std::string refusal;
    // What the picture will lack, for files the module does not decode faithfully.
    std::vector<std::string> warnings;
};

// The rules, in the order they are tried (the first that fails is the refusal):
//   - the file is at least 16 bytes long (the 8 header words);
//   - the version word is below 256 (real files carry 1);
//   - the header length is at least 8 words;
//   - the plane count is 1 to 32;
//   - width and height are not 0;
//   - the header, at 2 bytes a word, fits in the file.
// Throws ToolError(ExitTrouble) when the file cannot be read.
GemFileCheck checkGemFile(const std::string &path);

// The same rules over bytes already read (at least the first 22 of the file, or all of it).
GemFileCheck checkGemBytes(const uint8_t *bytes, std::size_t count, uint64_t fileSize);

} // namespace gemimg::tool

#endif
