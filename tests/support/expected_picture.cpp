/*
 * Gives tests the picture to compare a host against, either by calling the gemimg library directly
 * or by running the convert command and reading its PNG. expectedPicture records the state, facts
 * and palette right after opening, then reads to the end for the final state and message. The
 * remaining functions handle files, scratch folders and header bytes for the same tests.
 */
#include "support/expected_picture.h"

#include "support/command_runner.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace gemimg::hosttest {
namespace fs = std::filesystem;

ExpectedPicture expectedPicture(const std::string &path) {
    ExpectedPicture expected;
    // The first field tells the library the size of the structure; facts.size below is likewise
    // set before the call that fills in the facts.
    const GemimgOptions options{sizeof(GemimgOptions), 0, 0, 0, 1};
    std::unique_ptr<GemimgPicture, void (*)(GemimgPicture *)> picture(
        gemimg_open_file(path.c_str(), &options), gemimg_close);
    expected.openState = gemimg_state(picture.get());
    expected.facts.size = sizeof expected.facts;
    gemimg_facts(picture.get(), &expected.facts);
    std::vector<uint8_t> rgb(3 * 256);
    const uint32_t entries = gemimg_palette(picture.get(), rgb.data(), 256);
    // Entries are packed three bytes each: entry 2 comes from bytes 6, 7 and 8. The buffer has
    // room for the 256 entries asked for.
    for (uint32_t i = 0; i < entries; ++i)
        expected.palette.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    if (expected.openState == GEMIMG_STATE_READING) {
        const std::size_t rowBytes = gemimg_row_bytes(picture.get(), GEMIMG_PIXELS_RGB);
        std::vector<uint8_t> rows(rowBytes * 64);
        // The pixels are thrown away, 64 rows at a time; the reading serves to bring the picture
        // to its end state, message and row count.
        while (gemimg_read(picture.get(), 64, GEMIMG_PIXELS_RGB, rows.data(), rowBytes) > 0) {
        }
    }
    expected.endState = gemimg_state(picture.get());
    expected.message = gemimg_message(picture.get());
    expected.rowsOfTheFile = gemimg_rows_of_the_file(picture.get());
    return expected;
}

std::optional<tooltest::ReadImage> convertedPicture(const std::string &path) {
    const std::string out =
        scratchFolder("converted") + "/" + fs::path(path).stem().string() + ".png";
    const tooltest::RunResult run = tooltest::runCommand({"convert", path, out});
    // A failed conversion is reported as an empty result, so the caller decides whether the file
    // should have converted.
    if (!run.exited || run.status != 0) return std::nullopt;
    tooltest::ReadImage image = tooltest::readPng(out);
    fs::remove(out);
    return image;
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

namespace {

// The scratch folders go when the test program ends.
struct ScratchFolders {
    std::vector<fs::path> made;
    ~ScratchFolders() {
        // Removal errors are swallowed, since an exception leaving a destructor would end the
        // program.
        std::error_code ignored;
        for (const fs::path &folder : made)
            fs::remove_all(folder, ignored);
    }
};

} // namespace

std::string scratchFolder(const std::string &what) {
    static ScratchFolders folders;
    const fs::path folder =
        fs::temp_directory_path() / ("gemimg-" + what + "-" + std::to_string(::getpid()));
    // create_directories returns true only when it made the folder, so a repeated call does not
    // list it twice and a folder that already existed is not deleted at the end.
    if (fs::create_directories(folder)) folders.made.push_back(folder);
    return folder.string();
}

bool underCi() {
    const char *ci = std::getenv("CI");
    // Any text that is not empty counts, even "false"; an empty variable counts as unset.
    return ci != nullptr && *ci != '\0';
}

std::vector<uint8_t> headerBytes(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        // Words are stored with the high byte first, as in GEM raster headers: 0x0102 becomes 01
        // 02.
        bytes.push_back(static_cast<uint8_t>(word >> 8));
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    }
    return bytes;
}

} // namespace gemimg::hosttest
