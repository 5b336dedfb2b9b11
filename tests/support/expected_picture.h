// What a GEM file should give in a program that hosts libgemimg (GIMP, ImageMagick, vips): the
// pixels gemimg convert writes, and libgemimg's facts, colour map and messages.
#ifndef GEMIMG_TESTS_SUPPORT_EXPECTED_PICTURE_H
#define GEMIMG_TESTS_SUPPORT_EXPECTED_PICTURE_H

#include "support/image_files.h"

#include <gemimg/gemimg.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::hosttest {

using tooltest::Colour;

struct ExpectedPicture {
    int32_t openState = GEMIMG_STATE_EMPTY; // after opening
    int32_t endState = GEMIMG_STATE_EMPTY;  // after reading every row
    std::string message;                    // at the end, or of the refusal
    GemimgFacts facts{};
    std::vector<Colour> palette; // palette pictures
    uint32_t rowsOfTheFile = 0;  // at the end
};

// libgemimg's reading of the file, every row read (watching each, as the hosts do).
ExpectedPicture expectedPicture(const std::string &path);

// gemimg convert's picture of the file; nothing when the command refuses it.
std::optional<tooltest::ReadImage> convertedPicture(const std::string &path);

// Writes bytes to path.
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> readFile(const std::string &path);

// A fresh folder under the temporary folder for one test program's files.
std::string scratchFolder(const std::string &what);

// Skips the test, saying what is missing, or fails it under CI, where everything must be there.
#define GEMIMG_REQUIRE_TOOL(found, what)                                                           \
    do {                                                                                           \
        if (!(found)) {                                                                            \
            if (::gemimg::hosttest::underCi()) GTEST_FAIL() << (what) << " (required under CI)";   \
            GTEST_SKIP() << (what);                                                                \
        }                                                                                          \
    } while (0)
bool underCi();

// The module's header words of a picture, big-endian, for fixtures.
std::vector<uint8_t> headerBytes(std::initializer_list<uint16_t> words);

} // namespace gemimg::hosttest

#endif
