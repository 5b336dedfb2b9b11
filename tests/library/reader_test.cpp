// gemimg_open_reader: a caller's reader gives the rows bytes in memory give, is asked for no byte
// past the file and not for the whole file at the opening; a reader that fails says where.
#include <gemimg/gemimg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// unique_ptr calls its deleter only for a non-null pointer, and does so on every way out of a
// test, also when an ASSERT returns early.
struct Closer {
    void operator()(GemimgPicture *picture) const { gemimg_close(picture); }
};
using Picture = std::unique_ptr<GemimgPicture, Closer>;

std::vector<uint8_t> bytesOf(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // The stream-buffer iterators take raw bytes without skipping white space. A file that cannot
    // be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Bytes in memory behind a reader that counts what it is asked for and can be told to fail
// from a given offset on.
struct CountingReader {
    std::vector<uint8_t> bytes;
    // The default lies beyond any offset these files reach, so a reader fails only where a case
    // sets this.
    uint64_t failFrom = UINT64_MAX;
    uint64_t bytesGiven = 0;
    uint64_t furthest = 0;

    static size_t readAt(void *context, uint64_t offset, void *buffer, size_t count) {
        auto &self = *static_cast<CountingReader *>(context);
        // Only the start of a request is compared with failFrom: with 4096, a request for 100
        // bytes at 4090 is still served, one at 4096 gets 0. The second test also keeps the
        // subtraction below from wrapping.
        if (offset >= self.failFrom || offset >= self.bytes.size()) return 0;
        const size_t n = std::min<size_t>(count, self.bytes.size() - offset);
        std::memcpy(buffer, self.bytes.data() + offset, n);
        self.bytesGiven += n;
        self.furthest = std::max(self.furthest, offset + n);
        return n;
    }
};

// Collects the remaining rows in batches of up to 16 until a call gives 0. The loop ends that way
// on completion and on failure alike, so callers check gemimg_state afterwards.
std::vector<uint8_t> readAll(GemimgPicture *picture) {
    const size_t rowBytes = gemimg_row_bytes(picture, GEMIMG_PIXELS_RGB);
    std::vector<uint8_t> all, rows(rowBytes * 16);
    // A batch may be short, such as 4 rows at the end of 20, so only the first got * rowBytes
    // bytes of the buffer are appended.
    while (uint32_t got = gemimg_read(picture, 16, GEMIMG_PIXELS_RGB, rows.data(), rowBytes))
        all.insert(all.end(), rows.begin(),
                   rows.begin() + static_cast<std::ptrdiff_t>(got * rowBytes));
    return all;
}

TEST(LibraryReader, GivesTheRowsOfBytesInMemory) {
    for (const char *name : {"mono.img", "planar16.img", "indexed8.img", "rgb24.img"}) {
        SCOPED_TRACE(name);
        // Both pictures draw on this one vector; reader is declared before them so that it
        // outlives them.
        CountingReader reader{bytesOf(fs::path(GEMIMG_SAMPLES_DIR) / name)};
        Picture fromMemory(gemimg_open_memory(reader.bytes.data(), reader.bytes.size(), nullptr));
        Picture fromReader(
            gemimg_open_reader(&CountingReader::readAt, &reader, reader.bytes.size(), nullptr));
        ASSERT_EQ(gemimg_state(fromReader.get()), GEMIMG_STATE_READING)
            << gemimg_message(fromReader.get());
        EXPECT_EQ(readAll(fromReader.get()), readAll(fromMemory.get()));
        EXPECT_EQ(gemimg_state(fromReader.get()), GEMIMG_STATE_DONE);
        EXPECT_LE(reader.furthest, reader.bytes.size());
    }
}

TEST(LibraryReader, TheOpeningReadsTheStartOnly) {
    // A picture of 2000 rows of 2000 bit-string bytes each: about 4 MB of data.
    std::vector<uint8_t> file = {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0x3e, 0x80, 0x07, 0xd0};
    // A bit string's count is a single byte, so a row of 2000 bytes is split into 8 pieces of 250.
    // With the two bytes before each piece a row takes 2016 bytes, and the file 16 + 2000 * 2016 =
    // 4032016.
    for (int row = 0; row < 2000; ++row)
        for (int piece = 0; piece < 8; ++piece) {
            file.push_back(0x80);
            file.push_back(250);
            file.insert(file.end(), 250, static_cast<uint8_t>(row + piece));
        }
    CountingReader reader{file};
    Picture picture(
        gemimg_open_reader(&CountingReader::readAt, &reader, reader.bytes.size(), nullptr));
    ASSERT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_READING) << gemimg_message(picture.get());
    // 64 KiB is under 2 percent of the file, so an opening that fetched all the data would fail
    // here.
    EXPECT_LT(reader.bytesGiven, 64u * 1024);
    readAll(picture.get());
    EXPECT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_DONE) << gemimg_message(picture.get());
    // Every byte once, and the header's again.
    EXPECT_LE(reader.bytesGiven, file.size() + 64u * 1024);
}

TEST(LibraryReader, AFailingReaderSaysWhere) {
    const std::vector<uint8_t> bytes = bytesOf(fs::path(GEMIMG_SAMPLES_DIR) / "rgb24.img");
    struct Case {
        uint64_t failFrom;
        const char *message;
    };
    for (const Case &c : {Case{0, "reading at byte 0 failed: the reader gave 0 of "},
                          Case{4096, "reading at byte 4096 failed: the reader gave 0 of "}}) {
        SCOPED_TRACE(c.failFrom);
        CountingReader reader{bytes, c.failFrom};
        Picture picture(
            gemimg_open_reader(&CountingReader::readAt, &reader, reader.bytes.size(), nullptr));
        // The failure may show at the opening or only once rows are read; either way the picture
        // must end in the failed state.
        if (gemimg_state(picture.get()) == GEMIMG_STATE_READING) readAll(picture.get());
        EXPECT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_FAILED);
        // rfind from position 0 can match only at the start, so this is a prefix test that leaves
        // open what follows "of ".
        EXPECT_EQ(std::string(gemimg_message(picture.get())).rfind(c.message, 0), 0u)
            << gemimg_message(picture.get());
    }
}

} // namespace
