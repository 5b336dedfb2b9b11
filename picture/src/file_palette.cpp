/*
 * Reads the colour palette that an XIMG extended header may carry, and words what was found. The
 * reader tests the extension step by step (marker, colour model, number of entries) and stops at
 * the first failure, leaving a state and a reason that the summary and other callers put into
 * their messages. Entries are filled in only when the whole palette is there, so a partial one is
 * never handed on.
 */
#include <gemimg/picture/file_palette.h>

#include <algorithm>

namespace gemimg::picture {
namespace {

// Positions count 16-bit words from 0: the four marker bytes fill words 8 and 9, and each entry
// takes three words from word 11 on.
constexpr std::size_t kMarkerWord = 8;
constexpr std::size_t kModelWord = 10;
constexpr std::size_t kFirstEntryWord = 11;

// The marker as it reads, for a message: printable ASCII as it stands, other bytes in hex.
std::string markerText(std::span<const uint8_t> marker) {
    // A quote inside the marker is written as \x27, so that it can't be taken for the closing one.
    std::string text = "'";
    for (uint8_t byte : marker) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\'') {
            text += static_cast<char>(byte);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text + "'";
}

} // namespace

// Scales 0 to 1000 onto 0 to 255, rounding to nearest: 500 gives 128000 / 1000 = 128. Without the
// cap, larger words would overflow the byte.
uint8_t colourLevel(uint16_t word) {
    const uint32_t value = std::min<uint32_t>(word, 1000);
    return static_cast<uint8_t>((value * 255 + 500) / 1000);
}

std::string filePaletteSummary(const FilePalette &palette) {
    switch (palette.state) {
    case FilePaletteState::None:
        return "none (the header has no extension)";
    case FilePaletteState::Short:
    case FilePaletteState::OtherModel:
    case FilePaletteState::OtherMarker:
        return "none that can be used: " + palette.reason;
    case FilePaletteState::Found:
        break;
    }
    // A palette can be found and still be empty: above 8 planes no entries are asked for.
    if (palette.entries.empty()) return "none (an XIMG header, colour model 0, with no entries)";
    return std::to_string(palette.entries.size()) +
           " entries in its XIMG header (colour model 0, RGB)";
}

FilePalette readFilePalette(const HeaderWords &header, std::span<const uint8_t> start) {
    FilePalette palette;
    if (header.headerWords <= 9) return palette;
    // Only the words both the header claims and the bytes hold count.
    const std::size_t words = std::min<std::size_t>(header.headerWords, start.size() / 2);
    if (words < kMarkerWord + 2) {
        palette.state = FilePaletteState::Short;
        palette.reason = "the file ends inside its extended header";
        return palette;
    }
    const std::span<const uint8_t> marker = start.subspan(2 * kMarkerWord, 4);
    // The length comes from the marker, so the literal's terminating zero is not compared.
    if (!std::equal(marker.begin(), marker.end(), "XIMG")) {
        palette.state = FilePaletteState::OtherMarker;
        palette.reason = "its extended header starts with " + markerText(marker) +
                         ", not 'XIMG', so it holds no palette gemimg knows";
        return palette;
    }
    // Passing this test also keeps the subtraction of kFirstEntryWord below from wrapping around.
    if (words <= kModelWord) {
        palette.state = FilePaletteState::Short;
        palette.reason = "its XIMG header ends before the colour model word";
        return palette;
    }
    palette.colourModel = wordOf(start, kModelWord);
    if (palette.colourModel != 0) {
        palette.state = FilePaletteState::OtherModel;
        palette.reason = "its XIMG header names colour model " +
                         std::to_string(palette.colourModel) + ", not 0 (RGB)";
        return palette;
    }
    // Files of more than 8 planes hold their colours in the pixels, not in a palette.
    const std::size_t wanted = header.planes <= 8 ? std::size_t{1} << header.planes : 0;
    // A partly held entry doesn't count. For 4 planes, 59 words hold (59 - 11) / 3 = 16 entries,
    // just enough; 58 words hold 15 and the palette is Short.
    const std::size_t held = (words - kFirstEntryWord) / 3;
    if (held < wanted) {
        palette.state = FilePaletteState::Short;
        palette.reason = "its XIMG header holds " + std::to_string(held) + " of the " +
                         std::to_string(wanted) + " entries " + std::to_string(header.planes) +
                         (header.planes == 1 ? " plane calls" : " planes call") + " for";
        if (2ull * header.headerWords > start.size())
            palette.reason += " (the file ends inside it)";
        return palette;
    }
    palette.state = FilePaletteState::Found;
    // Entries are in order of the file's pixel value. Since held is at least wanted, every word
    // read here lies inside start; the last of 16 entries uses words 56 to 58.
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::size_t at = kFirstEntryWord + 3 * i;
        FilePaletteEntry entry;
        entry.red = wordOf(start, at);
        entry.green = wordOf(start, at + 1);
        entry.blue = wordOf(start, at + 2);
        entry.colour = {colourLevel(entry.red), colourLevel(entry.green), colourLevel(entry.blue)};
        palette.entries.push_back(entry);
    }
    return palette;
}

} // namespace gemimg::picture
