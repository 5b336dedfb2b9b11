// gemimg_facts: a caller's struct is filled as far as its size reaches, and one smaller than the
// first GemimgFacts is refused untouched; the colour facts say which pictures are black and
// white and which are greys only, as the hosts that show them need to know.
#include <gemimg/gemimg.h>

#include "support/gem_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gemimg::testsupport;

struct Closer {
    void operator()(GemimgPicture *picture) const { gemimg_close(picture); }
};
using Picture = std::unique_ptr<GemimgPicture, Closer>;

std::vector<uint8_t> sample(const std::string &name) {
    std::ifstream in(std::filesystem::path(GEMIMG_SAMPLES_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Picture open(const std::vector<uint8_t> &bytes) {
    return Picture(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
}

// A 16 x 2 monochrome picture with a palette of its own: red, green and blue words (0 to 1000)
// of file values 0 and 1.
std::vector<uint8_t> monoWithPalette(std::vector<uint16_t> colours) {
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, 2, 1);
    image.header.fillerWords = {0x5849, 0x4D47, 0};
    image.header.fillerWords.insert(image.header.fillerWords.end(), colours.begin(), colours.end());
    image.header.headerWords = static_cast<uint16_t>(8 + image.header.fillerWords.size());
    image.rows = {byteRow({0x0F, 0xF0}), byteRow({0x3C, 0xC3})};
    return encodeFile(image);
}

// Of a caller built with this header, of one built with the first GemimgFacts, and of one built
// with a header newer than this library.
struct NewerFacts {
    GemimgFacts facts;
    uint32_t later;
};

TEST(LibraryFacts, AreFilledAsFarAsTheCallersSizeReaches) {
    const Picture picture = open(sample("mono.img"));
    ASSERT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_READING);

    GemimgFacts facts{};
    facts.size = sizeof facts;
    ASSERT_EQ(gemimg_facts(picture.get(), &facts), 1);
    EXPECT_EQ(facts.size, sizeof facts);
    EXPECT_EQ(facts.width, 150u);
    EXPECT_GT(facts.file_size, 0u);

    // The first GemimgFacts ends with file_size; this one is it.
    GemimgFacts first{};
    first.size = offsetof(GemimgFacts, file_size) + sizeof first.file_size;
    ASSERT_EQ(gemimg_facts(picture.get(), &first), 1);
    EXPECT_EQ(first.file_size, facts.file_size);

    // Fields past the library's own are the caller's.
    NewerFacts newer{};
    newer.facts.size = sizeof newer;
    newer.later = 0xC0FFEE;
    ASSERT_EQ(gemimg_facts(picture.get(), &newer.facts), 1);
    EXPECT_EQ(newer.facts.size, sizeof newer);
    EXPECT_EQ(newer.facts.file_size, facts.file_size);
    EXPECT_EQ(newer.later, 0xC0FFEEu);
}

TEST(LibraryFacts, ACallerSmallerThanTheFirstFactsIsRefusedUntouched) {
    const Picture picture = open(sample("mono.img"));
    for (const uint32_t size : {0u, 4u, uint32_t{offsetof(GemimgFacts, file_size)}}) {
        SCOPED_TRACE(size);
        GemimgFacts facts;
        std::memset(&facts, 0xAB, sizeof facts);
        facts.size = size;
        EXPECT_EQ(gemimg_facts(picture.get(), &facts), 0);
        EXPECT_EQ(facts.size, size);
        EXPECT_EQ(facts.width, 0xABABABABu);
        EXPECT_EQ(facts.file_size, 0xABABABABABABABABu);
    }
    EXPECT_EQ(gemimg_facts(picture.get(), nullptr), 0);
}

TEST(LibraryFacts, SayWhichPicturesAreBlackAndWhiteAndWhichGreysOnly) {
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        uint32_t blackAndWhite;
        uint32_t greyOnly;
    };
    const std::vector<Case> cases = {
        {"the module's white and black", sample("mono.img"), 1, 1},
        {"its own black and white", monoWithPalette({0, 0, 0, 1000, 1000, 1000}), 1, 1},
        {"its own white and black", monoWithPalette({1000, 1000, 1000, 0, 0, 0}), 1, 1},
        {"two greys", monoWithPalette({500, 500, 500, 1000, 1000, 1000}), 0, 1},
        {"black twice", monoWithPalette({0, 0, 0, 0, 0, 0}), 0, 1},
        {"red and black", monoWithPalette({1000, 0, 0, 0, 0, 0}), 0, 0},
        {"16 colours", sample("planar16.img"), 0, 0},
        {"8 planes of grey levels", sample("planar8.img"), 0, 1},
        {"256 colours", sample("indexed8.img"), 0, 0},
        {"true colour", sample("rgb24.img"), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = open(c.file);
        GemimgFacts facts{};
        facts.size = sizeof facts;
        ASSERT_EQ(gemimg_facts(picture.get(), &facts), 1) << gemimg_message(picture.get());
        EXPECT_EQ(facts.black_and_white, c.blackAndWhite);
        EXPECT_EQ(facts.grey_only, c.greyOnly);
    }
}

} // namespace
