// The header words a host reads itself, and which files cannot be GEM raster images.
#include <gemimg/picture/gem_header.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gemimg::picture;

// Two bytes for each word, high byte first. Leaving a word out of the list is how a test makes a
// file that is too short.
std::vector<uint8_t> bytesOf(const std::vector<uint16_t> &words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

TEST(HeaderWords, AreReadBigEndianWithTheModeWordOfANineWordHeader) {
    // 0x1234 has two different bytes, so the order shows: big-endian it is 4660, the other way
    // round it would be 13330.
    const auto nine = bytesOf({1, 9, 8, 2, 0x1234, 254, 640, 400, 3});
    const auto words = readHeaderWords(nine);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->pixelWidth, 0x1234);
    EXPECT_EQ(words->width, 640);
    EXPECT_EQ(words->modeWord, 3);
    EXPECT_EQ(headerWordsText(*words), "1 9 8 2 4660 254 640 400 3");
    // Seven words are 14 bytes, one word short of the fixed header, so no value comes back at all.
    EXPECT_FALSE(readHeaderWords(bytesOf({1, 8, 1, 2, 85, 85, 16})));
    // A header length of 10 has a ninth word too, here 3, but it is taken as a mode word only when
    // the length is exactly 9.
    EXPECT_EQ(readHeaderWords(bytesOf({1, 10, 8, 2, 85, 85, 1, 1, 3, 0}))->modeWord, std::nullopt);
}

TEST(HeaderCheck, RefusesWhatCannotBeAGemRasterImage) {
    // Each refused row differs from the accepted last one in a single word, changed or left out,
    // so the refusal can come from that word alone. Version 256 is what a 1 looks like with its
    // two bytes swapped.
    const std::vector<std::pair<std::vector<uint16_t>, std::string>> cases = {
        {{1, 8, 1, 2, 85, 85, 16}, "it is 14 bytes long"},
        {{256, 8, 1, 2, 85, 85, 16, 4}, "its version word is 256"},
        {{1, 7, 1, 2, 85, 85, 16, 4}, "its header length is 7 words"},
        {{1, 8, 0, 2, 85, 85, 16, 4}, "it has 0 planes"},
        {{1, 8, 33, 2, 85, 85, 16, 4}, "it has 33 planes"},
        {{1, 8, 1, 2, 85, 85, 0, 4}, "its width is 0 pixels"},
        {{1, 8, 1, 2, 85, 85, 16, 0}, "its height is 0 rows"},
        {{1, 20, 1, 2, 85, 85, 16, 4}, "its header of 20 words (40 bytes) is longer than the file"},
        {{1, 8, 1, 2, 85, 85, 16, 4}, ""},
    };
    for (const auto &[words, refusal] : cases) {
        const auto bytes = bytesOf(words);
        // The second argument is the file's length. It is what the header length is held against:
        // 20 words need 40 bytes, and this file has 16.
        const HeaderCheck check = checkHeader(bytes, bytes.size());
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // refusal begins with the expected text.
        EXPECT_EQ(check.refusal.rfind(refusal, 0), 0u) << refusal << " / " << check.refusal;
        // An empty text is a prefix of everything, so the line above would let any refusal pass
        // for an accepted header. Comparing emptiness closes that gap.
        EXPECT_EQ(check.refusal.empty(), refusal.empty()) << check.refusal;
    }
}

TEST(HeaderCheck, WarnsOfPlaneCountsThePictureDoesNotShowFaithfully) {
    const std::vector<std::pair<uint16_t, std::string>> cases = {
        {1, ""},
        {4, ""},
        {8, "planes 5 to 8 are dropped"},
        {2, "mixes the planes"},
        {24, "only the first 4/24 of its scan lines"}};
    for (const auto &[planes, warning] : cases) {
        const auto bytes = bytesOf({1, 8, planes, 2, 85, 85, 16, 4});
        // A length of 100 leaves ample room for the 16-byte header, so the plane count alone
        // decides what is said.
        const HeaderCheck check = checkHeader(bytes, 100);
        if (warning.empty()) {
            EXPECT_TRUE(check.warnings.empty()) << planes;
        } else {
            ASSERT_EQ(check.warnings.size(), 1u) << planes;
            EXPECT_NE(check.warnings[0].find(warning), std::string::npos) << check.warnings[0];
        }
    }
    // A 9-word header is decoded byte by byte, whatever its plane count.
    const auto nine = bytesOf({1, 9, 24, 2, 85, 85, 16, 4, 0});
    EXPECT_TRUE(checkHeader(nine, 100).warnings.empty());
}

} // namespace
