// libgemimg through its C interface: the pixels of every sample and real file equal those gemimg
// convert writes, in every form and however the rows are sliced; files that are not pictures,
// broken and cut files give their states and messages.
#include <gemimg/gemimg.h>

#include "support/expected_picture.h"
#include "support/gem_writer.h"
#include "support/image_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gemimg::tooltest::Colour;
using gemimg::tooltest::readPng;

// Collects the .img files lying directly in the two folders. The extension must match exactly, so
// a file named .IMG is passed over.
std::vector<fs::path> pictureFiles() {
    std::vector<fs::path> files;
    for (const char *folder : {GEMIMG_SAMPLES_DIR, GEMIMG_WILD_DIR}) {
        std::error_code error;
        // With the error code, a folder that is absent gives an empty iteration instead of an
        // exception, so the tests still run when only one of the two folders is there. Callers
        // that need files must check that the list is not empty.
        for (const auto &entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".img") files.push_back(entry.path());
    }
    // Directory iteration has no promised order; sorting makes the tests visit the files in the
    // same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Gives the whole file unchanged. A file that cannot be opened gives an empty vector and no error,
// so a wrong path shows up only later, as a picture that does not open.
std::vector<uint8_t> bytesOf(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// gemimg convert's picture of a file, as colours.
gemimg::tooltest::ReadImage converted(const fs::path &file) {
    // Only the stem names the output, so files of the same stem in the two folders share one path.
    // Each picture is read and removed before the next call writes there.
    const fs::path out =
        fs::path(gemimg::hosttest::scratchFolder("library")) / (file.stem().string() + ".png");
    // The quotes keep a path with spaces as one argument of the shell, and the command's own
    // messages are dropped from the test's output.
    const std::string command = std::string("'") + GEMIMG_COMMAND_PATH + "' convert '" +
                                file.string() + "' '" + out.string() + "' 2>/dev/null";
    // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
    // one. After a failed command the function still goes on to read the PNG.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    gemimg::tooltest::ReadImage image = readPng(out.string());
    fs::remove(out);
    return image;
}

// Ties gemimg_close to the end of the unique_ptr's life, so a picture is closed also when an
// ASSERT leaves the test early.
struct Closer {
    void operator()(GemimgPicture *picture) const { gemimg_close(picture); }
};
using Picture = std::unique_ptr<GemimgPicture, Closer>;

// Facts as a program built with this header asks for them.
GemimgFacts sizedFacts() {
    GemimgFacts facts{};
    // The size has to be set before gemimg_facts is called: it tells the library how much of the
    // struct it may fill.
    facts.size = sizeof facts;
    return facts;
}

// Every row in `form`, `slice` rows per read.
std::vector<uint8_t> readAll(GemimgPicture *picture, int32_t form, uint32_t slice) {
    // Reads from the picture's current row until a read gives no rows. That happens at the end as
    // well as on failure, so callers check the state or the size of the result. The picture is
    // used up afterwards; a second form needs a newly opened one.
    const size_t rowBytes = gemimg_row_bytes(picture, form);
    std::vector<uint8_t> all, rows(rowBytes * slice);
    // The last slice may be short, so only the rows reported are appended: 3000 rows in slices of
    // 64 end with a read of 56. The stride equals the row's size, which leaves no gaps between
    // rows.
    while (uint32_t got = gemimg_read(picture, slice, form, rows.data(), rowBytes))
        all.insert(all.end(), rows.begin(),
                   rows.begin() + static_cast<std::ptrdiff_t>(got * rowBytes));
    return all;
}

// Takes the command's PNG as the reference and compares three separate openings of the same file
// with it: RGB from the path, indexes from memory and RGBA from memory. Each opening is read with
// a different slice, so an error at a slice's edge shows up too.
TEST(Library, EveryFileGivesTheCommandsPixelsInEveryForm) {
    // An empty list would let the loop pass without testing anything.
    const std::vector<fs::path> files = pictureFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.filename().string());
        const gemimg::tooltest::ReadImage expected = converted(file);
        Picture picture(gemimg_open_file(file.c_str(), nullptr));
        ASSERT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_READING)
            << gemimg_message(picture.get());
        GemimgFacts facts = sizedFacts();
        ASSERT_EQ(gemimg_facts(picture.get(), &facts), 1);
        ASSERT_EQ(facts.width, expected.width);
        ASSERT_EQ(facts.height, expected.height);

        // Seven rows at a time makes the reads cross the picture at uneven places; the state must
        // be DONE once the read that gives no rows has ended the loop.
        const std::vector<uint8_t> rgb = readAll(picture.get(), GEMIMG_PIXELS_RGB, 7);
        EXPECT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_DONE);
        ASSERT_EQ(rgb.size(), std::size_t{3} * facts.width * facts.height);
        std::vector<Colour> colours(rgb.size() / 3);
        // Joins three bytes into one Colour, as the PNG reader gives them: pixel 2 comes from
        // bytes 6, 7 and 8.
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        EXPECT_TRUE(colours == expected.colours);

        // The same file from memory, as indexes through the palette, and as RGBA in one read.
        const std::vector<uint8_t> bytes = bytesOf(file);
        Picture fromMemory(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
        std::vector<uint8_t> palette(3 * 256);
        // 256 is the room in the buffer, counted in entries of three bytes; the return value is
        // the number of entries the picture has.
        const uint32_t entries = gemimg_palette(fromMemory.get(), palette.data(), 256);
        EXPECT_EQ(entries, facts.palette_entries);
        // A slice of the picture's full height asks for all rows in a single read.
        const std::vector<uint8_t> indexes =
            readAll(fromMemory.get(), GEMIMG_PIXELS_INDEXES, facts.height);
        // A true colour picture has no palette to index, so for that kind the index form must give
        // the same bytes as the RGB form.
        if (facts.kind != GEMIMG_KIND_RGB) {
            ASSERT_EQ(indexes.size(), colours.size());
            for (std::size_t i = 0; i < indexes.size(); ++i) {
                // Checked before the lookup, so that a bad index fails the test instead of taking
                // a colour from beyond the entries the library filled in.
                ASSERT_LT(indexes[i], entries);
                const uint8_t *c = &palette[3 * indexes[i]];
                ASSERT_EQ((Colour{c[0], c[1], c[2]}), colours[i]) << "pixel " << i;
            }
        } else {
            EXPECT_EQ(indexes, rgb);
        }
        Picture rgba(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
        // Asks for five rows more than there are; the size check below shows that no extra rows
        // are delivered.
        const std::vector<uint8_t> withAlpha =
            readAll(rgba.get(), GEMIMG_PIXELS_RGBA, facts.height + 5);
        ASSERT_EQ(withAlpha.size(), std::size_t{4} * colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i)
            ASSERT_EQ(withAlpha[4 * i + 3], 255);
    }
}

// A picture of bytes the caller keeps reads them where they lie: the rows of a copy of them, and
// a byte changed after the opening is read as it is by then.
TEST(Library, BorrowedBytesAreReadWhereTheyLie) {
    for (const char *name : {"mono.img", "planar16.img", "indexed8.img", "rgb24.img"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = bytesOf(fs::path(GEMIMG_SAMPLES_DIR) / name);
        Picture copied(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
        Picture borrowed(gemimg_open_memory_borrowed(bytes.data(), bytes.size(), nullptr));
        ASSERT_EQ(gemimg_state(borrowed.get()), GEMIMG_STATE_READING);
        EXPECT_EQ(readAll(borrowed.get(), GEMIMG_PIXELS_RGB, 5),
                  readAll(copied.get(), GEMIMG_PIXELS_RGB, 5));
        EXPECT_EQ(gemimg_state(borrowed.get()), GEMIMG_STATE_DONE);
    }

    // 3000 rows of 16 pixels, each a bit string of its own: the last rows lie blocks past
    // what the opening reads.
    using namespace gemimg::testsupport;
    // The vector of file bytes must keep its storage while the borrowed picture is open, so below
    // one byte is changed in place and nothing is resized.
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, 3000, 1);
    for (uint32_t y = 0; y < 3000; ++y)
        image.rows.push_back(byteRow({0x0F, 0xF0}));
    std::vector<uint8_t> bytes = encodeFile(image, {Strategy::BitStringsOnly, 1});
    Picture borrowed(gemimg_open_memory_borrowed(bytes.data(), bytes.size(), nullptr));
    ASSERT_EQ(gemimg_state(borrowed.get()), GEMIMG_STATE_READING);
    // The order matters: the borrowed picture is opened before the change and the comparison
    // picture after it. Had the opening copied the bytes, the last row would still end in 0xF0 and
    // differ from the one ending in 0xFF.
    bytes[bytes.size() - 1] = 0xFF; // the last row's last byte
    Picture changed(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(readAll(borrowed.get(), GEMIMG_PIXELS_GREY, 64),
              readAll(changed.get(), GEMIMG_PIXELS_GREY, 64));
}

// Rows read into several forms at once are those each form gives alone, however they are
// sliced; a target that cannot take a row of its form reads nothing for any.
TEST(Library, RowsReadIntoSeveralFormsAtOnceAreThoseOfEachFormAlone) {
    const int32_t forms[] = {GEMIMG_PIXELS_INDEXES, GEMIMG_PIXELS_GREY, GEMIMG_PIXELS_RGB,
                             GEMIMG_PIXELS_RGBA, GEMIMG_PIXELS_PACKED};
    for (const char *name : {"mono.img", "planar16.img", "indexed8.img", "rgb24.img"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = bytesOf(fs::path(GEMIMG_SAMPLES_DIR) / name);
        Picture picture(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
        const uint32_t slice = 7;
        // The buffers start empty and are added form by form, while the second vector already has
        // one list per form to collect its rows in.
        std::vector<std::vector<uint8_t>> buffers, read(std::size(forms));
        std::vector<GemimgRows> targets;
        for (const int32_t form : forms) {
            const size_t rowBytes = gemimg_row_bytes(picture.get(), form);
            buffers.emplace_back(rowBytes * slice);
            // The pointer stays valid when the outer vector grows, as moving an inner vector keeps
            // its heap block.
            targets.push_back({form, buffers.back().data(), rowBytes});
        }
        while (const uint32_t got = gemimg_read_rows(picture.get(), slice, targets.data(),
                                                     static_cast<uint32_t>(targets.size()))) {
            // One return value holds for all targets: each has received the same number of rows,
            // laid out at its own stride.
            for (std::size_t t = 0; t < targets.size(); ++t)
                read[t].insert(read[t].end(), buffers[t].begin(),
                               buffers[t].begin() +
                                   static_cast<std::ptrdiff_t>(got * targets[t].stride));
        }
        EXPECT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_DONE);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            // Read with slices of 64 against the 7 used above, so the comparison covers the
            // slicing as well as the forms.
            Picture alone(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
            EXPECT_EQ(read[t], readAll(alone.get(), forms[t], 64)) << "form " << forms[t];
        }

        Picture refused(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
        std::vector<uint8_t> rgb(gemimg_row_bytes(refused.get(), GEMIMG_PIXELS_RGB));
        std::vector<uint8_t> grey(gemimg_row_bytes(refused.get(), GEMIMG_PIXELS_GREY));
        const GemimgRows fine{GEMIMG_PIXELS_RGB, rgb.data(), rgb.size()};
        // The good target comes first in each pair, so a library that served targets one by one
        // would already have read a row before meeting the bad one.
        const GemimgRows badTargets[][2] = {
            {fine, {GEMIMG_PIXELS_RGBA, grey.data(), grey.size()}}, // too narrow a stride
            {fine, {GEMIMG_PIXELS_GREY, nullptr, grey.size()}},
            {fine, {99, grey.data(), grey.size()}},
        };
        for (const auto &bad : badTargets)
            EXPECT_EQ(gemimg_read_rows(refused.get(), 1, bad, 2), 0u);
        // A count of zero targets reads nothing either, even with a valid pointer.
        EXPECT_EQ(gemimg_read_rows(refused.get(), 1, &fine, 0), 0u);
        // None of the four refused calls may have moved the picture on by a row.
        EXPECT_EQ(gemimg_rows_read(refused.get()), 0u);
    }
}

// The 8-bit pixels whose index has no colour of the module's are counted as they are read.
TEST(Library, EightBitIndexesWithoutColoursAreCounted) {
    using namespace gemimg::testsupport;
    GemImage image;
    image.header = headerFor(Layout::Indexed8, 256, 2, 2);
    std::vector<uint8_t> row;
    // Index 5 is stored as 0xFA and comes out as 5 again, so each row holds every index from 0 to
    // 255 once.
    for (uint32_t i = 0; i < 256; ++i)
        row.push_back(static_cast<uint8_t>(~i)); // delivered complemented: index i
    image.rows = {byteRow(row), byteRow(row)};
    const std::vector<uint8_t> bytes = encodeFile(image);
    Picture picture(gemimg_open_memory(bytes.data(), bytes.size(), nullptr));
    GemimgFacts facts = sizedFacts();
    ASSERT_EQ(gemimg_facts(picture.get(), &facts), 1);
    // With 16 coloured entries, 256 - 16 = 240 pixels of each row have no colour. The count is 0
    // before the first read, 240 after one row and 480 after two.
    ASSERT_EQ(facts.coloured_entries, 16u);
    EXPECT_EQ(gemimg_uncoloured_pixels(picture.get()), 0u);
    std::vector<uint8_t> rgba(4 * 256);
    ASSERT_EQ(gemimg_read(picture.get(), 1, GEMIMG_PIXELS_RGBA, rgba.data(), rgba.size()), 1u);
    EXPECT_EQ(gemimg_uncoloured_pixels(picture.get()), 240u);
    ASSERT_EQ(gemimg_read(picture.get(), 1, GEMIMG_PIXELS_RGBA, rgba.data(), rgba.size()), 1u);
    EXPECT_EQ(gemimg_uncoloured_pixels(picture.get()), 480u);

    for (const char *name : {"indexed8.img", "planar16.img"}) {
        Picture coloured(
            gemimg_open_file((std::string(GEMIMG_SAMPLES_DIR) + "/" + name).c_str(), nullptr));
        // The pixels are dropped; the reading is needed because the count grows only as rows are
        // read.
        readAll(coloured.get(), GEMIMG_PIXELS_RGB, 64);
        EXPECT_EQ(gemimg_uncoloured_pixels(coloured.get()), 0u) << name;
    }
}

TEST(Library, FilesThatAreNoPicturesSaySo) {
    const std::string text = "just some text, not a picture at all";
    Picture refused(gemimg_open_memory(text.data(), text.size(), nullptr));
    EXPECT_EQ(gemimg_state(refused.get()), GEMIMG_STATE_REFUSED);
    // Finding the text at position 0 tests that the message starts with it and leaves the reason
    // that follows open.
    EXPECT_EQ(std::string(gemimg_message(refused.get())).rfind("not a GEM raster image: ", 0), 0u);
    GemimgFacts facts = sizedFacts();
    EXPECT_EQ(gemimg_facts(refused.get(), &facts), 0);
    uint8_t row[16];
    EXPECT_EQ(gemimg_read(refused.get(), 1, GEMIMG_PIXELS_RGB, row, sizeof row), 0u);

    // A file that cannot be opened still gives a picture, in the FAILED state, which carries the
    // message; REFUSED is for bytes that were read and are no GEM picture.
    Picture missing(gemimg_open_file("/nonexistent/file.img", nullptr));
    EXPECT_EQ(gemimg_state(missing.get()), GEMIMG_STATE_FAILED);
    EXPECT_EQ(std::string(gemimg_message(missing.get())),
              "cannot read '/nonexistent/file.img': No such file or directory");

    // A named pipe is no file to read by offset: refused at once, not waited on for a writer.
    const fs::path pipe = fs::path(gemimg::hosttest::scratchFolder("library")) / "pipe.img";
    // A pipe left by an interrupted run would make mkfifo fail, since it does not replace an
    // existing path.
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // An ordinary blocking open of a pipe waits until someone opens it for writing. Nobody does
    // here, so a library that opened it that way would hang the test.
    Picture piped(gemimg_open_file(pipe.c_str(), nullptr));
    EXPECT_EQ(gemimg_state(piped.get()), GEMIMG_STATE_FAILED);
    EXPECT_NE(std::string(gemimg_message(piped.get())).find("not a regular file"),
              std::string::npos)
        << gemimg_message(piped.get());
    fs::remove(pipe);
}

// The big-endian words of a header.
std::vector<uint8_t> headerOf(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        // High byte first: 640 is 0x0280 and becomes 0x02, 0x80. Eight words make 16 bytes.
        bytes.push_back(static_cast<uint8_t>(word >> 8));
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    }
    return bytes;
}

TEST(Library, TheHeaderCheckTakesGemHeadersAndNothingElse) {
    // A FAT disk image's boot sector: a jump, then the maker's name.
    const std::vector<uint8_t> bootSector = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S',
                                             '5',  '.',  '0',  0,   2,   1,   1,   0};
    const std::vector<uint8_t> mono = headerOf({1, 8, 1, 2, 85, 85, 640, 400});
    // Declares nine words but holds only eight, the 16 bytes a check needs to see. Nine words take
    // 18 bytes, so a file size of 17 contradicts the header, while an unknown size cannot.
    const std::vector<uint8_t> nineWords = headerOf({1, 9, 24, 3, 85, 85, 16, 4});
    struct Case {
        const char *what;
        std::vector<uint8_t> start;
        uint64_t fileSize;
        int32_t expected;
    };
    // A file size of 0 means unknown. The refused headers for version, word count, planes and
    // width each differ from the accepted one in a single word, so each case tests one rule alone.
    const Case cases[] = {
        {"an 8-word header", mono, 500, 1},
        {"an 8-word header, size unknown", mono, 0, 1},
        {"a 9-word header longer than the file", nineWords, 17, 0},
        {"a 9-word header, size unknown", nineWords, 0, 1},
        {"15 bytes", std::vector<uint8_t>(mono.begin(), mono.end() - 1), 0, 0},
        {"version 256", headerOf({256, 8, 1, 2, 85, 85, 640, 400}), 0, 0},
        {"a header of 7 words", headerOf({1, 7, 1, 2, 85, 85, 640, 400}), 0, 0},
        {"33 planes", headerOf({1, 8, 33, 2, 85, 85, 640, 400}), 0, 0},
        {"width 0", headerOf({1, 8, 1, 2, 85, 85, 0, 400}), 0, 0},
        {"zeros", std::vector<uint8_t>(512, 0), 0, 0},
        {"a disk image", bootSector, 1474560, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gemimg_check_header(c.start.data(), c.start.size(), c.fileSize), c.expected)
            << c.what;
    // A null pointer is refused even though the length given would be enough for a header.
    EXPECT_EQ(gemimg_check_header(nullptr, 16, 0), 0);

    // Every sample and real file passes, from its first bytes alone.
    for (const fs::path &file : pictureFiles()) {
        const std::vector<uint8_t> bytes = bytesOf(file);
        // The size is passed as unknown, so the check has to decide from at most 64 bytes, as a
        // host that sniffs a stream would.
        EXPECT_EQ(gemimg_check_header(bytes.data(), std::min<size_t>(bytes.size(), 64), 0), 1)
            << file.filename();
    }
}

TEST(Library, ACutFileSaysWhereItsDataEnds) {
    const fs::path file = fs::path(GEMIMG_SAMPLES_DIR) / "mono.img";
    std::vector<uint8_t> bytes = bytesOf(file);
    // Half the file keeps the header whole, so the facts are still there, and ends the data part
    // way down the picture.
    bytes.resize(bytes.size() / 2);
    for (const int32_t watch : {0, 1}) {
        SCOPED_TRACE(watch ? "watching each row" : "straight through");
        // The first field is the struct's own size and the last is the one varied here; both
        // settings must report the same kind of end.
        GemimgOptions options{sizeof(GemimgOptions), 0, 0, 0, watch};
        Picture picture(gemimg_open_memory(bytes.data(), bytes.size(), &options));
        GemimgFacts facts = sizedFacts();
        ASSERT_EQ(gemimg_facts(picture.get(), &facts), 1);
        // The end of the data is found only by reading up to it, so all rows are read before the
        // state and the end row are asked for.
        readAll(picture.get(), GEMIMG_PIXELS_GREY, 5);
        EXPECT_EQ(gemimg_state(picture.get()), GEMIMG_STATE_DATA_RAN_OUT);
        // Rows are counted from 1 and this is the row in which the data ends, so the rows before
        // it are the file's: an end in row 40 would mean 39 rows. Being above 1 proves that at
        // least one row came from the file.
        const uint32_t end = gemimg_data_end_row(picture.get());
        EXPECT_GT(end, 1u);
        EXPECT_LT(end, facts.height);
        EXPECT_EQ(gemimg_rows_of_the_file(picture.get()), end - 1);
        EXPECT_NE(std::string(gemimg_message(picture.get())).find("runs out in row"),
                  std::string::npos);
    }
}

TEST(Library, BrokenInputsNeverCrash) {
    std::error_code error;
    // A missing folder gives no files and no failure here, because of the error code.
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR, error)) {
        if (entry.path().extension() != ".img") continue;
        SCOPED_TRACE(entry.path().filename().string());
        GemimgOptions options{sizeof(GemimgOptions), 0, 0, 1, 0};
        Picture picture(gemimg_open_file(entry.path().c_str(), &options));
        GemimgFacts facts = sizedFacts();
        // Files refused or failed at opening have no facts and no row size to make a buffer from;
        // getting this far without a crash is all that is asked of them.
        if (gemimg_facts(picture.get(), &facts) == 0) continue;
        // The first rows only: some broken headers ask for 65535 rows of 65535 pixels.
        std::vector<uint8_t> rows(gemimg_row_bytes(picture.get(), GEMIMG_PIXELS_RGB) * 4);
        // The number of rows is not checked, as it depends on how each file is broken. What counts
        // is that the read returns and leaves the picture in a state not numbered below FAILED.
        gemimg_read(picture.get(), 4, GEMIMG_PIXELS_RGB, rows.data(),
                    gemimg_row_bytes(picture.get(), GEMIMG_PIXELS_RGB));
        EXPECT_GE(gemimg_state(picture.get()), GEMIMG_STATE_FAILED);
    }
}

} // namespace
