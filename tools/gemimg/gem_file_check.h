// A look at a file's first bytes before the module gets it: is it a GEM raster image at all,
// what does the module's picture of it lack, and does its header carry a palette of its own?
// The rules are the picture layer's (gemimg/picture/gem_header.h); this reads the file.
#ifndef GEMIMG_TOOLS_GEM_FILE_CHECK_H
#define GEMIMG_TOOLS_GEM_FILE_CHECK_H

#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/gem_header.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::tool {

struct GemFileCheck {
    uint64_t fileSize = 0;
    std::optional<picture::HeaderWords> header; // when the file holds the 8 words
    picture::FilePalette filePalette;           // read whenever the header is
    // Why this cannot be a GEM raster image; empty when it may be one.
    std::string refusal;
    // What the picture will lack, for files the module does not decode faithfully.
    std::vector<std::string> warnings;
};

// Throws ToolError(ExitTrouble) when the file cannot be read.
GemFileCheck checkGemFile(const std::string &path);

// The same over bytes already read (the file's first kHeaderLookBytes, or all of it).
GemFileCheck checkGemBytes(std::span<const uint8_t> start, uint64_t fileSize);

} // namespace gemimg::tool

#endif
