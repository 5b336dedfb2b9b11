// A file's own palette, from an XIMG extended header.
//
// After the 8 words of the header, an XIMG header holds the ASCII marker "XIMG" in words 8 and
// 9, a colour model word in word 10 (0: RGB), then 2^planes entries of three words each: red,
// green and blue, 0 to 1000. Entry v is the colour of the plane value v as the file holds it.
#ifndef GEMIMG_PICTURE_FILE_PALETTE_H
#define GEMIMG_PICTURE_FILE_PALETTE_H

#include <gemimg/picture/colour.h>
#include <gemimg/picture/header_words.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gemimg::picture {

enum class FilePaletteState {
    None,        // the header has no extension (8 or 9 words)
    Found,       // an XIMG RGB palette with every entry the plane count calls for
    Short,       // an XIMG RGB palette with fewer entries than the plane count calls for
    OtherModel,  // an XIMG header naming a colour model other than RGB
    OtherMarker, // an extension that does not start with "XIMG"
};

struct FilePaletteEntry {
    uint16_t red = 0; // the file's words, 0 to 1000 (larger values are kept as written)
    uint16_t green = 0;
    uint16_t blue = 0;
    Rgb colour; // the 8-bit colour they make
};

struct FilePalette {
    FilePaletteState state = FilePaletteState::None;
    uint16_t colourModel = 0; // when the XIMG marker is there and the header holds the word
    // Found: 2^planes entries (none for more than 8 planes, which carry no palette).
    std::vector<FilePaletteEntry> entries;
    // Short, OtherModel, OtherMarker: why there is no palette to use, as a phrase ("its XIMG
    // header holds 3 of the 16 entries 4 planes call for").
    std::string reason;
};

// An XIMG colour word as an 8-bit level: round(value * 255 / 1000), values above 1000 taken as
// 1000.
uint8_t colourLevel(uint16_t word);

// What the file's palette is, in a phrase: "16 entries in its XIMG header (colour model 0,
// RGB)", "none (the header has no extension)", "none that can be used: <reason>".
std::string filePaletteSummary(const FilePalette &palette);

// Reads the palette of a file whose header words are `header` from the file's first bytes
// (as many as were read; a header cut short by the end of the file reads as Short).
FilePalette readFilePalette(const HeaderWords &header, std::span<const uint8_t> start);

} // namespace gemimg::picture

#endif
