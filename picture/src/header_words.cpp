/*
 * Reads the fixed words at the start of a GEM header and prints them back in file order.
 */
#include <gemimg/picture/header_words.h>

namespace gemimg::picture {

std::optional<HeaderWords> readHeaderWords(std::span<const uint8_t> start) {
    // Past this test all eight words can be read without further checks.
    if (start.size() < kHeaderBytes) return std::nullopt;
    HeaderWords h;
    h.version = wordOf(start, 0);
    h.headerWords = wordOf(start, 1);
    h.planes = wordOf(start, 2);
    h.patternLength = wordOf(start, 3);
    h.pixelWidth = wordOf(start, 4);
    h.pixelHeight = wordOf(start, 5);
    h.width = wordOf(start, 6);
    h.height = wordOf(start, 7);
    // In a longer header word 8 belongs to the extension, so only a length of exactly 9 makes it a
    // mode word.
    if (h.headerWords == 9 && start.size() >= 18) h.modeWord = wordOf(start, 8);
    return h;
}

std::string headerWordsText(const HeaderWords &h) {
    std::string text;
    for (uint16_t word : {h.version, h.headerWords, h.planes, h.patternLength, h.pixelWidth,
                          h.pixelHeight, h.width, h.height})
        text += std::to_string(word) + " ";
    if (h.modeWord) text += std::to_string(*h.modeWord) + " ";
    text.pop_back();
    return text;
}

} // namespace gemimg::picture
