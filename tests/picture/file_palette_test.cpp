// A file's own palette read from its XIMG header: what counts as one, and the colours it makes.
#include <gemimg/picture/file_palette.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gemimg::picture;

// A file's first bytes: the 8 header words (with `headerWords` as word 1 and `planes` as word
// 2), then `extension` words, cut to `keepBytes` when that is given.
std::vector<uint8_t> fileStart(uint16_t headerWords, uint16_t planes,
                               const std::vector<uint16_t> &extension,
                               std::size_t keepBytes = SIZE_MAX) {
    // The second word is only what the header claims; the real length comes from the extension, so
    // a caller has to keep them in step. With ximg(0, 16) the extension is 3 + 3 * 16 = 51 words,
    // and 8 + 51 gives the 59 passed as the header length.
    std::vector<uint16_t> words = {1, headerWords, planes, 2, 85, 85, 16, 4};
    words.insert(words.end(), extension.begin(), extension.end());
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        // High byte first, as the header is read. The cast keeps the low 8 bits, so 0x5849 goes
        // out as 0x58, 0x49.
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    // This can only shorten: the default is larger than any real size, so nothing gets padded with
    // zeros. The header word keeps its full claim after a cut, which is how a file that ends
    // inside its own header is made. A cut at 40 bytes leaves 20 words: the 8 fixed ones, marker
    // and model, and three whole entries.
    if (keepBytes < bytes.size()) bytes.resize(keepBytes);
    return bytes;
}

// "XIMG", a colour model, then `entries` entries; entry i is (i, 1000 - i, 500).
std::vector<uint16_t> ximg(uint16_t model, std::size_t entries) {
    // Written big-endian, the first two words spell the marker: 0x58 0x49 is "XI" and 0x4D 0x47 is
    // "MG".
    std::vector<uint16_t> words = {0x5849, 0x4D47, model};
    // Red rises while green falls, so swapped components or an entry read from the wrong place
    // give different numbers. The subtraction stays within 0 to 1000 for up to 1001 entries.
    for (std::size_t i = 0; i < entries; ++i)
        words.insert(words.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(1000 - i), 500});
    return words;
}

FilePalette paletteOf(const std::vector<uint8_t> &start) {
    // The optional is dereferenced unchecked, so a start must hold at least the 8 fixed words, 16
    // bytes. The shortest cut used below, 18 bytes, still does.
    return readFilePalette(*readHeaderWords(start), start);
}

TEST(ColourLevel, RoundsToTheNearestLevelAndTakesWordsAbove1000As1000) {
    // The level is word * 255 / 1000, rounded: 5 gives 1.275 and so 1, 6 gives 1.53 and so 2. An
    // exact half goes up, as 500 gives 127.5 and so 128.
    const std::vector<std::pair<uint16_t, uint8_t>> cases = {
        {0, 0},     {1, 0},     {2, 1},     {4, 1},      {5, 1},      {6, 2},      {500, 128},
        {502, 128}, {998, 254}, {999, 255}, {1000, 255}, {1001, 255}, {1500, 255}, {65535, 255},
    };
    for (const auto &[word, level] : cases)
        EXPECT_EQ(colourLevel(word), level) << word;
}

struct StateCase {
    const char *name;
    std::vector<uint8_t> start;
    FilePaletteState state;
    std::string reason; // a part of it
};

TEST(FilePalette, TellsAPaletteFromEveryKindOfHeaderThatHasNone) {
    const std::vector<StateCase> cases = {
        {"plain 8 words", fileStart(8, 4, {}), FilePaletteState::None, ""},
        {"9 words with a mode word", fileStart(9, 8, {1}), FilePaletteState::None, ""},
        {"another marker", fileStart(12, 4, {0x5354, 0x5454, 0, 0}), FilePaletteState::OtherMarker,
         "starts with 'STTT', not 'XIMG'"},
        {"unprintable marker", fileStart(11, 1, {0x00FF, 0x0A27, 0}), FilePaletteState::OtherMarker,
         "'\\x00\\xff\\x0a\\x27'"},
        {"marker but no model word", fileStart(10, 4, {0x5849, 0x4D47}), FilePaletteState::Short,
         "ends before the colour model word"},
        {"another colour model", fileStart(59, 4, ximg(2, 16)), FilePaletteState::OtherModel,
         "names colour model 2, not 0 (RGB)"},
        {"too few entries", fileStart(56, 4, ximg(0, 15)), FilePaletteState::Short,
         "holds 15 of the 16 entries 4 planes call for"},
        {"no entries for 1 plane", fileStart(11, 1, ximg(0, 0)), FilePaletteState::Short,
         "holds 0 of the 2 entries 1 plane calls for"},
        {"file ends inside the header", fileStart(59, 4, ximg(0, 16), 40), FilePaletteState::Short,
         "(the file ends inside it)"},
        {"file ends inside the marker", fileStart(59, 4, ximg(0, 16), 18), FilePaletteState::Short,
         "the file ends inside its extended header"},
        {"a whole palette", fileStart(59, 4, ximg(0, 16)), FilePaletteState::Found, ""},
        {"more words than the palette", fileStart(65, 4, ximg(0, 18)), FilePaletteState::Found, ""},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        const FilePalette palette = paletteOf(c.start);
        EXPECT_EQ(palette.state, c.state);
        EXPECT_NE(palette.reason.find(c.reason), std::string::npos) << palette.reason;
    }
}

TEST(FilePalette, KeepsTheFilesWordsAndTheColoursTheyMake) {
    const FilePalette palette = paletteOf(fileStart(65, 4, ximg(0, 18)));
    // The header has room for 18 entries, 8 + 3 + 3 * 18 = 65 words, but 4 planes take only the
    // first 16.
    ASSERT_EQ(palette.entries.size(), 16u); // 2^planes, whatever else the header holds
    for (uint16_t i = 0; i < 16; ++i) {
        const FilePaletteEntry &e = palette.entries[i];
        EXPECT_EQ(e.red, i);
        EXPECT_EQ(e.green, 1000 - i);
        EXPECT_EQ(e.blue, 500);
        EXPECT_EQ(e.colour, (Rgb{colourLevel(i), colourLevel(1000 - i), 128}));
    }
}

TEST(FilePalette, ManyPlanesCarryNoPaletteAndEightPlanesCarry256) {
    // With 24 planes no entries are called for, so marker and model alone, 11 words, already count
    // as found. A list of entries may therefore be empty in the Found state.
    const FilePalette rgb = paletteOf(fileStart(11, 24, ximg(0, 0)));
    EXPECT_EQ(rgb.state, FilePaletteState::Found);
    EXPECT_TRUE(rgb.entries.empty());
    const FilePalette eight = paletteOf(fileStart(779, 8, ximg(0, 256)));
    EXPECT_EQ(eight.state, FilePaletteState::Found);
    EXPECT_EQ(eight.entries.size(), 256u);
}

} // namespace
