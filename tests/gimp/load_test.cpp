// GIMP opens GEM files through the plug-in as a batch script does: every sample and real file
// gives an image of the right type with the picture's colour map, resolution and name, whose
// exported pixels are gemimg convert's; GEM headers are known by their bytes and disk images are
// not; cut and broken files give their messages and never crash the plug-in; thumbnails fit.
#include "gimp_batch.h"

#include "support/expected_picture.h"
#include "support/gem_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace gemimg::gimptest {
namespace {
namespace fs = std::filesystem;
using hosttest::ExpectedPicture;

constexpr int kGimpRgb = 0;
constexpr int kGimpIndexed = 2;

std::string scratch(const std::string &name) {
    return hosttest::scratchFolder("gimp-files") + "/" + name;
}

// mono.img's data behind an XIMG header of its own colours: red for plane value 0, blue for 1.
std::vector<uint8_t> monoWithFilePalette() {
    // Seventeen words, as the second one says: eight of the plain GEM header, two that spell XIMG,
    // one for the colour model, then red, green and blue for each of the two colours on a scale of
    // 0 to 1000. So 1000, 0, 0 is red and 0, 0, 1000 blue.
    std::vector<uint8_t> file = hosttest::headerBytes(
        {1, 17, 1, 2, 254, 254, 150, 96, 0x5849, 0x4D47, 0, 1000, 0, 0, 0, 0, 1000});
    const std::vector<uint8_t> mono = hosttest::readFile(GEMIMG_SAMPLES_DIR "/mono.img");
    // Skips the sample's own header of eight words, 16 bytes, so that only its image data follows
    // the new header.
    file.insert(file.end(), mono.begin() + 16, mono.end());
    return file;
}

// The start of a FAT floppy image: a jump over the boot sector's fields, then the maker.
std::vector<uint8_t> diskImage() {
    // Read as a big-endian word the first two bytes are 0xEB3C, or 60220, which is the version
    // number the plug-in's refusal of disk.img quotes.
    std::vector<uint8_t> disk = {0xEB, 0x3C, 0x90, 'M',  'S',  'D',  'O',  'S',  '5', '.',
                                 '0',  0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00};
    disk.resize(4096, 0);
    return disk;
}

// Compares what holds for whole and cut files alike. The layer's height is left to the callers,
// because a cut file gets a layer of only the rows it holds.
void expectImageOf(const LoadedImage &image, const ExpectedPicture &expected,
                   const std::string &path) {
    const bool rgb = expected.facts.kind == GEMIMG_KIND_RGB;
    EXPECT_EQ(image.baseType, rgb ? kGimpRgb : kGimpIndexed);
    // GIMP reports the colour map in bytes, three for each colour: 16 colours give 48. An RGB
    // image has none.
    EXPECT_EQ(image.colormapBytes, rgb ? 0 : static_cast<int>(3 * expected.palette.size()));
    EXPECT_EQ(image.layers, 1);
    EXPECT_EQ(image.layerWidth, static_cast<int>(expected.facts.width));
    // GIMP names the file by an absolute path that may keep a symbolic link of the way to it.
    EXPECT_EQ(fs::weakly_canonical(image.filename), fs::weakly_canonical(path)) << image.filename;
    // The resolution is compared only when the picture has one in both directions.
    if (expected.facts.horizontal_dpi != 0 && expected.facts.vertical_dpi != 0) {
        EXPECT_DOUBLE_EQ(image.xResolution, expected.facts.horizontal_dpi);
        EXPECT_DOUBLE_EQ(image.yResolution, expected.facts.vertical_dpi);
    }
}

// The exported layer: the command's pixels; a palette PNG of the picture's colour map for
// palette pictures, as GIMP exports indexed images.
void expectExportOf(const std::string &png, const ExpectedPicture &expected,
                    const tooltest::ReadImage &converted) {
    // Sizes are asserted before the pixels, but an ASSERT here leaves only this helper; the
    // calling test goes on with its next file.
    const tooltest::ReadImage exported = tooltest::readPng(png);
    ASSERT_EQ(exported.width, converted.width);
    ASSERT_EQ(exported.height, converted.height);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole pictures into the log.
    EXPECT_TRUE(exported.colours == converted.colours);
    if (expected.facts.kind == GEMIMG_KIND_RGB) {
        // In PNG, colour type 2 is true colour and 3 is palette.
        EXPECT_EQ(exported.pngColourType, 2);
    } else {
        EXPECT_EQ(exported.pngColourType, 3);
        EXPECT_EQ(exported.palette, expected.palette);
    }
}

class GimpLoad : public GimpTest {};

// One GIMP process loads all files. A file's index is both its tag in the output and the name of
// its exported PNG, which ties the results to the files again after the run.
TEST_F(GimpLoad, EverySampleAndRealFileIsTheCommandsPicture) {
    const std::vector<std::string> files = testsupport::sampleAndWildFiles();
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < files.size(); ++i)
        commands.push_back(
            loadCommand(std::to_string(i), files[i], scratch(std::to_string(i) + ".png")));
    const tooltest::RunResult run = runGimp(commands);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    // GIMP outlives a plug-in that crashes and can still quit with status 0, so the exit status
    // alone would not show it. GIMP's report of the crash does.
    EXPECT_EQ(printed(run).find("crashed"), std::string::npos) << printed(run);

    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const ExpectedPicture expected = hosttest::expectedPicture(files[i]);
        const std::optional<tooltest::ReadImage> converted = hosttest::convertedPicture(files[i]);
        ASSERT_TRUE(converted);
        const std::optional<LoadedImage> image = loadedImage(run, std::to_string(i));
        ASSERT_TRUE(image) << printed(run);
        expectImageOf(*image, expected, files[i]);
        // These files are expected to give layers of the picture's full height, unlike the cut
        // ones further down.
        EXPECT_EQ(image->layerHeight, static_cast<int>(expected.facts.height));
        expectExportOf(scratch(std::to_string(i) + ".png"), expected, *converted);
    }
}

TEST_F(GimpLoad, GemHeadersAreKnownByTheirBytesAndDiskImagesAreNot) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool loads;
        const char *said; // in GIMP's error when it does not load
    };
    // The name .bin tells GIMP nothing about the type, so such a file loads only if its bytes are
    // recognised. The bytes cover headers of different lengths, among them the 17 words with a
    // palette, and two contents that must not be taken for GEM.
    const std::vector<Case> cases = {
        {"mono.bin", hosttest::readFile(GEMIMG_SAMPLES_DIR "/mono.img"), true, ""},
        {"nine-words.bin", hosttest::readFile(GEMIMG_SAMPLES_DIR "/rgb24.img"), true, ""},
        {"file-palette.bin", monoWithFilePalette(), true, ""},
        {"planar16.ximg", hosttest::readFile(GEMIMG_SAMPLES_DIR "/planar16.img"), true, ""},
        {"disk.bin", diskImage(), false, "Unknown file type"},
        {"zeros.bin", std::vector<uint8_t>(4096, 0), false, "Unknown file type"},
        // Named .img, it reaches the plug-in by its name alone, which refuses it.
        {"disk.img", diskImage(), false, "not a GEM raster image: its version word is 60220"},
    };
    std::vector<std::string> commands;
    for (const Case &c : cases) {
        hosttest::writeFile(scratch(c.name), c.bytes);
        commands.push_back(
            loadCommand(c.name, scratch(c.name), scratch(std::string(c.name) + ".png")));
    }
    const tooltest::RunResult run = runGimp(commands);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LoadedImage> image = loadedImage(run, c.name);
        // Checked for both outcomes: a file that should be refused must leave no "loaded" line
        // either.
        EXPECT_EQ(image.has_value(), c.loads) << printed(run);
        if (!c.loads) {
            EXPECT_NE(printed(run).find(c.said), std::string::npos) << printed(run);
            continue;
        }
        const ExpectedPicture expected = hosttest::expectedPicture(scratch(c.name));
        // The EXPECT above does not end the test when a load fails, so the optional is tested
        // before it is dereferenced.
        if (image) expectImageOf(*image, expected, scratch(c.name));
    }
    // The file's own colours make the colour map.
    const ExpectedPicture ownColours = hosttest::expectedPicture(scratch("file-palette.bin"));
    // Makes sure that the palette really came from the file; otherwise the next comparison could
    // pass with default colours on both sides.
    EXPECT_EQ(ownColours.facts.palette_source, uint32_t{GEMIMG_PALETTE_FILE});
    EXPECT_EQ(tooltest::readPng(scratch("file-palette.bin.png")).palette, ownColours.palette);
}

// Cutting a file is no failure to load: the image exists with the complete rows, and a message
// says where the data ended. Both files run in both modes, since the result and the message must
// not depend on whether GIMP is run interactively.
TEST_F(GimpLoad, CutFilesLoadTheRowsTheyHoldWithAMessage) {
    std::vector<uint8_t> cut = hosttest::readFile(GEMIMG_SAMPLES_DIR "/mono.img");
    // Cuts the file inside its image data. The two assertions on the expected picture below hold
    // the test to that: the data must run out, and at least one row must be there.
    cut.resize(700);
    hosttest::writeFile(scratch("cut.img"), cut);
    // A header that promises 65535 rows of 65535 pixels, and no data.
    hosttest::writeFile(scratch("huge.img"),
                        hosttest::headerBytes({1, 8, 1, 2, 85, 85, 65535, 65535, 0}));
    const ExpectedPicture expected = hosttest::expectedPicture(scratch("cut.img"));
    ASSERT_EQ(expected.endState, GEMIMG_STATE_DATA_RAN_OUT);
    ASSERT_GT(expected.rowsOfTheFile, 0u);

    // Each round writes cut.png anew, so it is read inside the loop, after that round's run.
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "non-interactive");
        const tooltest::RunResult run =
            runGimp({loadCommand("cut", scratch("cut.img"), scratch("cut.png"), interactive),
                     loadCommand("huge", scratch("huge.img"), {}, interactive)});
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        const std::optional<LoadedImage> image = loadedImage(run, "cut");
        ASSERT_TRUE(image) << printed(run);
        expectImageOf(*image, expected, scratch("cut.img"));
        // The layer is as high as the rows present, not as the header promises.
        EXPECT_EQ(image->layerHeight, static_cast<int>(expected.rowsOfTheFile));
        EXPECT_NE(printed(run).find(expected.message + "; its layer holds the first " +
                                    std::to_string(expected.rowsOfTheFile) + " rows"),
                  std::string::npos)
            << printed(run);

        // The rows it holds are the command's.
        const tooltest::ReadImage exported = tooltest::readPng(scratch("cut.png"));
        const std::optional<tooltest::ReadImage> whole =
            hosttest::convertedPicture(GEMIMG_SAMPLES_DIR "/mono.img");
        ASSERT_TRUE(whole);
        ASSERT_EQ(exported.height, expected.rowsOfTheFile);
        // Colours are stored row by row, and both pictures have the same width, so the first rows
        // of the whole picture are simply the beginning of its list. The three-iterator form
        // compares just as many colours as the exported picture has; the whole one must have at
        // least that many.
        EXPECT_TRUE(
            std::equal(exported.colours.begin(), exported.colours.end(), whole->colours.begin()));

        const std::optional<LoadedImage> huge = loadedImage(run, "huge");
        ASSERT_TRUE(huge) << printed(run);
        EXPECT_EQ(huge->layerWidth, 65535);
        // Not one row could be read, yet the image still gets a layer, one row high, rather than
        // 65535 rows for a file that holds none of them.
        EXPECT_EQ(huge->layerHeight, 1);
        EXPECT_NE(
            printed(run).find("its image data runs out in row 1 of 65535; its layer is empty"),
            std::string::npos)
            << printed(run);
    }
}

TEST_F(GimpLoad, EveryBrokenInputLoadsOrFailsWithItsMessage) {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR))
        if (entry.path().extension() == ".img") files.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting gives each file the same index on
    // every run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < files.size(); ++i)
        commands.push_back(loadCommand(std::to_string(i), files[i]));
    const tooltest::RunResult run = runGimp(commands);
    // Loads that fail do not spoil the status: each command stands alone, and the closing
    // gimp-quit sets it to 0.
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(printed(run).find("crashed"), std::string::npos) << printed(run);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const ExpectedPicture expected = hosttest::expectedPicture(files[i]);
        const std::optional<LoadedImage> image = loadedImage(run, std::to_string(i));
        // The state after opening decides whether there is an image at all. An accepted header
        // gives one, even if the data later proves broken; then only a message is added. A refused
        // header gives no image, and GIMP's own error carries the message.
        if (expected.openState == GEMIMG_STATE_READING) {
            EXPECT_TRUE(image) << printed(run);
            if (expected.endState != GEMIMG_STATE_DONE) {
                EXPECT_NE(printed(run).find("'" + files[i] + "': " + expected.message),
                          std::string::npos);
            }
        } else {
            EXPECT_FALSE(image);
            EXPECT_NE(
                printed(run).find("gimp-file-load failed: '" + files[i] + "': " + expected.message),
                std::string::npos)
                << printed(run);
        }
    }
}

// Calls the plug-in's thumbnail procedure directly. It returns the image followed by the width,
// height and type of the full picture, so the printed line has three facts of the thumbnail and
// then three of the picture.
TEST_F(GimpLoad, ThumbnailsFitTheSizeAskedFor) {
    struct Case {
        const char *file;
        int size;
        int width, height; // of the thumbnail
        int baseType;      // of the thumbnail
        int imageType;     // of the picture: GIMP_RGB_IMAGE 0, GIMP_INDEXED_IMAGE 4
    };
    // The size asked for limits the longer side: mono.img at 64 gives 64 by 40. A picture that
    // already fits is not enlarged, so rgb24.img stays 75 by 50 at 128. Scaling turns palette
    // pictures into RGB, while indexed8.img, not scaled, stays indexed.
    const Case cases[] = {
        {"mono.img", 64, 64, 40, kGimpRgb, 4}, // scaled down, through RGB
        {"planar16.img", 32, 32, 20, kGimpRgb, 4},
        {"rgb24.img", 128, 75, 50, kGimpRgb, 0}, // small enough already
        {"indexed8.img", 128, 100, 60, kGimpIndexed, 4},
    };
    std::vector<std::string> commands;
    for (const Case &c : cases) {
        const std::string path = std::string(GEMIMG_SAMPLES_DIR) + "/" + c.file;
        commands.push_back("(let* ((r (file-gem-load-thumb " + scheme(path) + " " +
                           std::to_string(c.size) +
                           ")) (image (car r)))"
                           " (gimp-message (string-append \"thumbnail " +
                           c.file +
                           " \""
                           " (number->string (car (gimp-image-width image))) \" \""
                           " (number->string (car (gimp-image-height image))) \" \""
                           " (number->string (car (gimp-image-base-type image))) \" \""
                           " (number->string (cadr r)) \" \" (number->string (caddr r)) \" \""
                           " (number->string (cadddr r))))"
                           " (gimp-image-delete image))");
    }
    const tooltest::RunResult run = runGimp(commands);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ExpectedPicture expected =
            hosttest::expectedPicture(std::string(GEMIMG_SAMPLES_DIR) + "/" + c.file);
        // Must follow the order in which the script above prints its values. The picture's size
        // comes from the expected facts, the thumbnail's from the table.
        const std::string line =
            std::string("thumbnail ") + c.file + " " + std::to_string(c.width) + " " +
            std::to_string(c.height) + " " + std::to_string(c.baseType) + " " +
            std::to_string(expected.facts.width) + " " + std::to_string(expected.facts.height) +
            " " + std::to_string(c.imageType);
        EXPECT_NE(printed(run).find(line), std::string::npos) << line << "\n" << printed(run);
    }
}

} // namespace
} // namespace gemimg::gimptest
