// ImageMagick reads GEM files through the coder as a person's commands do: every sample and real
// file converts to gemimg convert's pixels, and identify names the format, size, depth,
// resolution, class and colour map; refused and broken files give ImageMagick's error with the
// picture's message and a nonzero status, a cut file its warning and the rows it holds, and a
// huge header is refused by ImageMagick's own limits; standard input and vips read through the
// coder too.
#include "magick_programs.h"

#include "support/expected_picture.h"
#include "support/gem_files.h"

#include <gtest/gtest.h>
#include <magick/MagickCore.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace gemimg::magicktest {
namespace {
namespace fs = std::filesystem;
using hosttest::Colour;
using hosttest::ExpectedPicture;

// Adds nothing of its own to MagickTest, but gives these tests their suite name and runs
// MagickTest::SetUp before each of them.
class MagickCoder : public MagickTest {};

// "Colormap:" entries of identify -verbose, as "    3: (0,0,128) #000080 navy".
std::vector<Colour> colourMapOf(const std::string &verbose) {
    std::vector<Colour> colours;
    // find gives npos when the text has no colour map, and substr would throw on that. Clamped to
    // the text's size, it yields an empty string, so the function returns no colours.
    std::istringstream lines(verbose.substr(std::min(verbose.size(), verbose.find("  Colormap:"))));
    std::string line;
    // The text now starts at the "Colormap:" heading, which is dropped here so that the loop sees
    // entries only.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        unsigned index = 0, red = 0, green = 0, blue = 0;
        // The map ends at the first line that is not an entry. sscanf counts the numbers it
        // stored, so whatever follows the blue value does not matter: "3: (0,0,128) #000080 navy"
        // gives 4, while a line with some other property gives less and stops the loop.
        if (std::sscanf(line.c_str(), " %u: (%u,%u,%u)", &index, &red, &green, &blue) != 4) break;
        colours.push_back(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    }
    return colours;
}

// True when each entry is exactly (0,0,0) or (255,255,255), in whatever order or number. A single
// (0,0,128) makes it false, and so does a grey such as (128,128,128). An empty palette counts as
// true.
bool blackAndWhite(const std::vector<Colour> &palette) {
    return std::all_of(palette.begin(), palette.end(), [](const Colour &c) {
        return (c[0] == 0 || c[0] == 255) && c[1] == c[0] && c[2] == c[0];
    });
}

TEST_F(MagickCoder, EverySampleAndRealFileIsTheCommandsPicture) {
    for (const std::string &file : testsupport::sampleAndWildFiles()) {
        SCOPED_TRACE(file);
        // Two references are taken for each file: this one supplies the facts and the palette, and
        // convertedPicture supplies the pixels. ImageMagick's answers are held against both.
        const ExpectedPicture expected = hosttest::expectedPicture(file);
        const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(file);
        ASSERT_TRUE(converted);

        const std::string png = scratch(fs::path(file).stem().string() + ".png");
        // The "png:" prefix fixes the output format explicitly, whatever the path is called.
        const tooltest::RunResult run = runMagick(Program::Convert, {file, "png:" + png});
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        const tooltest::ReadImage read = tooltest::readPng(png);
        ASSERT_EQ(read.width, converted->width);
        ASSERT_EQ(read.height, converted->height);
        // Compared inside EXPECT_TRUE, so a mismatch names the file through the trace and does not
        // print pixels. The sizes were asserted first, so a failure here means differing colours.
        EXPECT_TRUE(read.colours == converted->colours);

        const bool rgb = expected.facts.kind == GEMIMG_KIND_RGB;
        const bool mono = expected.facts.kind == GEMIMG_KIND_MONO;
        const tooltest::RunResult facts =
            runMagick(Program::Identify, {"-format", "%m %w %h %z %r\n", file});
        ASSERT_TRUE(facts.exited && facts.status == 0) << facts.describe();
        // The stream splits at white space, so the order of the reads below must follow the order
        // of the format string. Only the first word that %r prints lands in storageClass; anything
        // after it is left unread.
        std::istringstream words(facts.output);
        std::string format, storageClass;
        uint32_t width = 0, height = 0, depth = 0;
        words >> format >> width >> height >> depth >> storageClass;
        EXPECT_EQ(format, "GEM");
        EXPECT_EQ(width, expected.facts.width);
        EXPECT_EQ(height, expected.facts.height);
        // Depth 1 needs both conditions: a mono picture whose palette is navy and white must be
        // reported as 8, since its colours do not fit in one bit per channel.
        EXPECT_EQ(depth, mono && blackAndWhite(expected.palette) ? 1u : 8u);
        EXPECT_EQ(storageClass, rgb ? "DirectClass" : "PseudoClass");
        // A file with either resolution at zero has nothing to compare, so the query is not run
        // for it.
        if (expected.facts.horizontal_dpi != 0 && expected.facts.vertical_dpi != 0) {
            const tooltest::RunResult resolution =
                runMagick(Program::Identify, {"-format", "%x %y %U", file});
            // The resolution must come out as whole numbers: 90 by 90 has to read "90 90
            // PixelsPerInch", and a fraction such as 90.7 would fail the comparison.
            EXPECT_EQ(resolution.output, std::to_string(expected.facts.horizontal_dpi) + " " +
                                             std::to_string(expected.facts.vertical_dpi) +
                                             " PixelsPerInch");
        }
        // Pictures of the RGB kind are DirectClass and carry no colour map. For the others the map
        // must match the palette in length and order as well as in colours.
        if (!rgb) {
            const tooltest::RunResult verbose = runMagick(Program::Identify, {"-verbose", file});
            EXPECT_EQ(colourMapOf(verbose.output), expected.palette);
        }
    }
}

std::vector<uint8_t> cutMono() {
    std::vector<uint8_t> cut = hosttest::readFile(GEMIMG_SAMPLES_DIR "/mono.img");
    // Keeps the header and the first rows. The sample has to be longer than 700 bytes, because
    // resize would otherwise pad it with zeros and the file would not be cut at all.
    cut.resize(700);
    return cut;
}

// The start of a FAT floppy image: a jump over the boot sector's fields, then the maker.
std::vector<uint8_t> diskImage() {
    std::vector<uint8_t> disk = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0'};
    // Zeros fill the rest, so the file is long enough to hold a header and is refused for its
    // content, not for its length.
    disk.resize(4096, 0);
    return disk;
}

TEST_F(MagickCoder, RefusedBrokenAndCutFilesGiveImageMagicksErrorWithTheirMessage) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool written; // a warning, and an image is still written: the rows the file holds
    };
    const std::vector<Case> cases = {
        {"cut.img", cutMono(), true},
        {"zero-width.img", hosttest::readFile(GEMIMG_BROKEN_INPUTS_DIR "/zero-width.img"), false},
        {"header-words-65535.img",
         hosttest::readFile(GEMIMG_BROKEN_INPUTS_DIR "/header-words-65535.img"), false},
        {"truncated-header.img",
         hosttest::readFile(GEMIMG_BROKEN_INPUTS_DIR "/truncated-header.img"), false},
        {"disk.img", diskImage(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        hosttest::writeFile(path, c.bytes);
        const ExpectedPicture expected = hosttest::expectedPicture(path);
        ASSERT_FALSE(expected.message.empty());
        const std::string png = scratch(std::string(c.name) + ".png");
        fs::remove(png);
        const tooltest::RunResult run = runMagick(Program::Convert, {path, "png:" + png});
        ASSERT_TRUE(run.exited) << run.describe();
        // A warning's exit status is left to ImageMagick (-regard-warnings makes it fail).
        if (!c.written) {
            EXPECT_NE(run.status, 0);
        }
        const std::string severity = c.written ? "warning" : "error";
        EXPECT_NE(run.errors.find(expected.message + " `" + path + "' @ " + severity + "/"),
                  std::string::npos)
            << run.errors;
        ASSERT_EQ(fs::exists(png), c.written);
        if (!c.written) continue;

        // identify still gives the header's facts.
        const tooltest::RunResult facts =
            runMagick(Program::Identify, {"-format", "%m %w %h", path});
        ASSERT_TRUE(facts.exited && facts.status == 0) << facts.describe();
        EXPECT_EQ(facts.output, "GEM " + std::to_string(expected.facts.width) + " " +
                                    std::to_string(expected.facts.height));

        // The rows the file holds are the command's; the rest are transparent.
        const tooltest::ReadImage read = tooltest::readPng(png);
        const std::optional<tooltest::ReadImage> whole =
            hosttest::convertedPicture(GEMIMG_SAMPLES_DIR "/mono.img");
        ASSERT_TRUE(whole);
        ASSERT_EQ(read.alpha.size(), read.colours.size());
        const std::size_t held = std::size_t{expected.rowsOfTheFile} * read.width;
        ASSERT_GT(held, 0u);
        EXPECT_TRUE(
            std::equal(read.colours.begin(), read.colours.begin() + held, whole->colours.begin()));
        EXPECT_TRUE(std::all_of(read.alpha.begin(), read.alpha.begin() + held,
                                [](uint8_t a) { return a == 255; }));
        EXPECT_TRUE(std::all_of(read.alpha.begin() + held, read.alpha.end(),
                                [](uint8_t a) { return a == 0; }));
    }
}

TEST_F(MagickCoder, AHugeHeaderIsRefusedByImageMagicksOwnLimits) {
    // 65535 rows of 65535 pixels promised, and no data.
    const std::string path = scratch("huge.img");
    // The file is a few bytes long but asks for 65535 x 65535 = 4,294,836,225 pixels, so the
    // refusal has to come from the dimensions, before memory for them is taken.
    hosttest::writeFile(path, hosttest::headerBytes({1, 8, 1, 2, 85, 85, 65535, 65535, 0}));
    for (const Program program : {Program::Convert, Program::Identify}) {
        // The limits stand before the path so that they are in force when the file is read. 16KP
        // is about sixteen thousand pixels, well under 65535 in both directions, and setting it
        // here makes the outcome independent of the machine's own policy.
        std::vector<std::string> arguments = {"-limit", "width", "16KP", "-limit",
                                              "height", "16KP",  path};
        // Identify takes no output file, so only convert gets one.
        if (program == Program::Convert) arguments.push_back("png:" + scratch("huge.png"));
        const tooltest::RunResult run = runMagick(program, arguments);
        ASSERT_TRUE(run.exited) << run.describe();
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find("width or height exceeds limit `" + path + "'"),
                  std::string::npos)
            << run.errors;
    }
}

TEST_F(MagickCoder, EveryBrokenInputConvertsOrFailsWithAnError) {
    // This form of the iterator throws if the folder is missing, which fails the test instead of
    // letting it pass with no files.
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR)) {
        if (entry.path().extension() != ".img") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const tooltest::RunResult run =
            runMagick(Program::Convert, {entry.path().string(), "png:" + scratch("broken.png")});
        ASSERT_TRUE(run.exited) << run.describe();
        // Both outcomes are accepted, since some broken files still give a picture. A failure must
        // come with an ImageMagick error, so a bare nonzero status is not enough.
        if (run.status != 0) {
            EXPECT_NE(run.errors.find("@ error/"), std::string::npos) << run.errors;
        }
    }
}

// Standard input, redirected from a file or a pipe, reads as gem:-.
TEST_F(MagickCoder, StandardInputIsReadAsGem) {
    const std::string file = GEMIMG_SAMPLES_DIR "/planar16.img";
    const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(file);
    ASSERT_TRUE(converted);
    const std::string convert = tooltest::findProgram("convert-im6.q16").value_or("convert");
    for (const char *script :
         {"\"$0\" gem:- \"png:$1\" < \"$2\"", "cat \"$2\" | \"$0\" gem:- \"png:$1\""}) {
        SCOPED_TRACE(script);
        const std::string png = scratch("standard-input.png");
        fs::remove(png);
        const tooltest::RunResult run =
            runMagick(Program::Shell, {"-c", script, convert, png, file});
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_TRUE(tooltest::readPng(png).colours == converted->colours);
    }
}

// A small picture at the start of a sparse file of over 2 GiB converts in an address space of
// 1 GiB, whatever ImageMagick's memory limit: the coder reads the file as the picture needs it.
// (Not in sanitizer builds, whose shadow memory needs more address space than that.)
TEST_F(MagickCoder, ASmallPictureInAHugeFileTakesOnlyThePicturesBytes) {
    if (*GEMIMG_SANITIZER_RUNTIME != '\0') GTEST_SKIP() << "a sanitizer build";
    const std::optional<std::string> prlimit = tooltest::findProgram("prlimit");
    GEMIMG_REQUIRE_TOOL(prlimit, "prlimit is not installed (apt-get install util-linux)");
    const std::string small = GEMIMG_SAMPLES_DIR "/mono.img";
    const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(small);
    ASSERT_TRUE(converted);
    const std::string huge = scratch("mono-in-2-GiB.img");
    fs::copy_file(small, huge, fs::copy_options::overwrite_existing);
    fs::resize_file(huge, (uint64_t{2} << 30) + 4096);
    const std::string png = scratch("mono-in-2-GiB.png");
    fs::remove(png);
    const std::string convert = tooltest::findProgram("convert-im6.q16").value_or("convert");
    const tooltest::RunResult run =
        runMagick(Program::Shell,
                  {"-c", "\"$0\" --as=1073741824 \"$1\" -limit memory 64MiB \"$2\" \"png:$3\"",
                   *prlimit, convert, huge, png});
    fs::remove(huge);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_TRUE(tooltest::readPng(png).colours == converted->colours);
}

// A blob in memory (BlobToImage, as programs on MagickCore read pictures they hold) is read
// where it lies, as far as the picture needs: a blob whose bytes past the file's are no memory
// the process may read gives the file's picture. Read in a child process, which such a read
// would end.
TEST_F(MagickCoder, ABlobInMemoryIsReadOnlyAsFarAsThePictureNeeds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string &file : testsupport::sampleAndWildFiles()) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = hosttest::readFile(file);
        const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(file);
        ASSERT_TRUE(converted);
        EXPECT_EXIT(
            {
                ::setenv("MAGICK_CODER_MODULE_PATH",
                         (std::string(GEMIMG_MAGICK_CODER_DIR) + ":" + GEMIMG_MAGICK_OWN_CODER_DIR)
                             .c_str(),
                         1);
                // The file's bytes, then 64 MiB that cannot be read.
                const std::size_t readable = (bytes.size() / 65536 + 1) * 65536;
                const std::size_t length = readable + (std::size_t{64} << 20);
                void *blob = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (blob == MAP_FAILED) std::_Exit(2);
                std::memcpy(blob, bytes.data(), bytes.size());
                ::mprotect(static_cast<uint8_t *>(blob) + readable, length - readable, PROT_NONE);
                MagickCoreGenesis("coder_test", MagickFalse);
                ExceptionInfo *exception = AcquireExceptionInfo();
                ImageInfo *info = AcquireImageInfo();
                CopyMagickString(info->magick, "GEM", MaxTextExtent);
                CopyMagickString(info->filename, "gem:blob", MaxTextExtent);
                Image *image = BlobToImage(info, blob, length, exception);
                if (image == nullptr) std::_Exit(3);
                std::vector<uint8_t> rgb(3u * image->columns * image->rows);
                ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGB", CharPixel,
                                  rgb.data(), exception);
                const bool same =
                    image->columns == converted->width && image->rows == converted->height &&
                    std::memcmp(rgb.data(), converted->colours.data(), rgb.size()) == 0;
                std::_Exit(same ? 0 : 4);
            },
            testing::ExitedWithCode(0), "");
    }
}

// vips takes every GEM header for a TGA by its own test of a file's first bytes, so a GEM file
// reaches the coder when it is named as one.
TEST_F(MagickCoder, VipsReadsGemFilesNamedAsSuchThroughTheCoder) {
    // MagickTest::SetUp checks for convert and identify only, so vips has to be checked here
    // before runMagick uses its path.
    GEMIMG_REQUIRE_TOOL(haveVips(), "vips is not installed (apt-get install libvips-tools)");
    if (*GEMIMG_SANITIZER_RUNTIME != '\0')
        GTEST_SKIP() << "a sanitizer build: vips with the sanitizer runtime preloaded can hang in "
                        "its first call (setlocale), before it reads anything";
    for (const std::string &file : testsupport::sampleAndWildFiles()) {
        SCOPED_TRACE(file);
        const std::string png = scratch("vips.png");
        // magickload is named outright, so vips does not choose a loader by itself, and the "gem:"
        // prefix then picks the coder inside ImageMagick.
        const tooltest::RunResult run =
            runMagick(Program::Vips, {"magickload", "gem:" + file, png});
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(file);
        ASSERT_TRUE(converted);
        EXPECT_TRUE(tooltest::readPng(png).colours == converted->colours);
    }
}

} // namespace
} // namespace gemimg::magicktest
