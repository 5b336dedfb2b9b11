// Files that are broken, cut short or not GEM images at all, and a module that is missing:
// each gives a GError or a partial picture, never a crash or a picture of the wrong size.
#include "pixbuf_environment.h"
#include "pixbuf_loading.h"
#include "tool/command_runner.h"

#include <filesystem>
#include <random>
#include <regex>

namespace gemimg::pixbuftest {
namespace {
namespace fs = std::filesystem;

// The header's width and height words.
std::pair<int, int> headerSize(const std::vector<uint8_t> &bytes) {
    if (bytes.size() < 16) return {0, 0};
    return {bytes[12] << 8 | bytes[13], bytes[14] << 8 | bytes[15]};
}

// A picture of the header's size, or a GError of gdk-pixbuf's domain saying why not.
void expectPictureOrError(const LoadOutcome &loaded, const std::vector<uint8_t> &bytes) {
    if (loaded.failed()) {
        EXPECT_EQ(*loaded.errorDomain, GDK_PIXBUF_ERROR);
        EXPECT_FALSE(loaded.errorMessage.empty());
    } else {
        EXPECT_TRUE(loaded.picture) << "no picture and no error";
    }
    if (loaded.picture) {
        EXPECT_EQ(std::make_pair(loaded.picture->width, loaded.picture->height), headerSize(bytes));
    }
}

void expectEveryWayGivesPictureOrError(const std::string &path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    {
        SCOPED_TRACE("whole file");
        expectPictureOrError(loadFile(path), bytes);
    }
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        expectPictureOrError(loadInPieces(bytes, piece, nullptr, "gemimg"), bytes);
    }
}

class BrokenFiles : public PixbufTest {};

TEST_F(BrokenFiles, OfTheModulesSuiteGiveAPictureOrAnError) {
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR)) {
        if (entry.path().extension() != ".img") continue;
        SCOPED_TRACE(entry.path().filename().string());
        expectEveryWayGivesPictureOrError(entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST_F(BrokenFiles, CutCopiesOfRealFilesGiveAPictureOrAnError) {
    std::vector<std::string> sources = {std::string(GEMIMG_SAMPLES_DIR) + "/planar8.img",
                                        std::string(GEMIMG_SAMPLES_DIR) + "/rgb24.img"};
    for (const char *name :
         {"grafprog.img", "rtr_dialog.img", "dbox8.img", "info24.img", "marker.img"})
        if (fs::exists(fs::path(GEMIMG_WILD_DIR) / name))
            sources.push_back((fs::path(GEMIMG_WILD_DIR) / name).string());
    for (const std::string &source : sources) {
        const std::vector<uint8_t> whole = readBytes(source);
        // Inside the header words, just after them, inside an extended header, and in the data.
        for (const std::size_t length : {std::size_t{1}, std::size_t{10}, std::size_t{16},
                                         std::size_t{23}, whole.size() / 2, whole.size() - 1}) {
            if (length >= whole.size()) continue;
            SCOPED_TRACE(source + " cut to " + std::to_string(length) + " bytes");
            const std::string cut = scratchPath("cut-" + std::to_string(length) + "-" +
                                                fs::path(source).filename().string());
            writeBytes(cut, std::span(whole).first(length));
            expectEveryWayGivesPictureOrError(cut);
        }
    }
}

// Files with random bytes changed in their data (the header kept, so that the size stays that of
// a real picture) load alike whole and in pieces: the same pixels, the same error if any. The
// seed is fixed, so a failure can be repeated.
TEST_F(BrokenFiles, WithChangedDataLoadAlikeWholeAndInPieces) {
    std::vector<std::string> sources;
    for (const char *name :
         {"mono.img", "planar16.img", "planar8.img", "indexed8.img", "rgb24.img"})
        sources.push_back(std::string(GEMIMG_SAMPLES_DIR) + "/" + name);
    for (const char *name : {"grafprog.img", "rtr_dialog.img", "dbox8.img", "info24.img"})
        if (fs::exists(fs::path(GEMIMG_WILD_DIR) / name))
            sources.push_back((fs::path(GEMIMG_WILD_DIR) / name).string());
    std::mt19937 random(20261225);
    for (const std::string &source : sources) {
        const std::vector<uint8_t> original = readBytes(source);
        const std::size_t dataStart = 2u * (original[2] << 8 | original[3]);
        if (dataStart >= original.size()) continue;
        for (int mutant = 0; mutant < 8; ++mutant) {
            std::vector<uint8_t> bytes = original;
            std::uniform_int_distribution<std::size_t> at(dataStart, bytes.size() - 1);
            for (int change = 0; change <= mutant; ++change)
                bytes[at(random)] = static_cast<uint8_t>(random());
            SCOPED_TRACE(source + ", changed copy " + std::to_string(mutant));
            const std::string path = scratchPath("changed.img");
            writeBytes(path, bytes);
            const LoadOutcome whole = loadFile(path);
            for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
                SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
                const LoadOutcome pieces = loadInPieces(bytes, piece);
                EXPECT_EQ(pieces.failed(), whole.failed()) << pieces.errorMessage;
                if (whole.failed() && pieces.failed()) {
                    EXPECT_NE(whole.errorMessage.find(pieces.errorMessage), std::string::npos)
                        << whole.errorMessage << " / " << pieces.errorMessage;
                }
                ASSERT_EQ(pieces.picture.has_value(), whole.picture.has_value());
                if (whole.picture) {
                    EXPECT_EQ(describeDifference(*whole.picture, *pieces.picture), "");
                }
            }
        }
    }
}

// A file that ends inside its data shows the rows its data holds, exactly as gemimg writes them,
// black from the row where the data runs out, and says it is truncated.
TEST_F(BrokenFiles, ATruncatedFileShowsItsRowsAndSaysItIsTruncated) {
    std::vector<std::string> sources = {std::string(GEMIMG_SAMPLES_DIR) + "/planar16.img"};
    for (const char *name : {"grafprog.img", "st-guide.img", "dbox8.img"})
        if (fs::exists(fs::path(GEMIMG_WILD_DIR) / name))
            sources.push_back((fs::path(GEMIMG_WILD_DIR) / name).string());
    for (const std::string &source : sources) {
        SCOPED_TRACE(source);
        const std::vector<uint8_t> whole = readBytes(source);
        const std::string cut = scratchPath("truncated-" + fs::path(source).filename().string());
        writeBytes(cut, std::span(whole).first(whole.size() * 2 / 3));

        // gemimg says where the data runs out and writes the rows before it.
        const tooltest::RunResult converted =
            tooltest::runCommand({"convert", cut, scratchPath("truncated.png")});
        std::smatch found;
        ASSERT_TRUE(std::regex_search(converted.errors, found,
                                      std::regex("data runs out in row ([0-9]+) of ([0-9]+)")))
            << converted.errors;
        const int firstMissing = std::stoi(found[1]) - 1;
        const std::optional<Pixels> reference = gemimgPicture(cut);
        ASSERT_TRUE(reference);

        const LoadOutcome whole_ = loadFile(cut);
        const LoadOutcome pieces = loadInPieces(readBytes(cut), 7);
        for (const LoadOutcome *loaded : {&whole_, &pieces}) {
            SCOPED_TRACE(loaded == &whole_ ? "whole file" : "pieces of 7 bytes");
            ASSERT_TRUE(loaded->failed());
            EXPECT_EQ(loaded->errorCode, GDK_PIXBUF_ERROR_CORRUPT_IMAGE);
            EXPECT_NE(loaded->errorMessage.find("truncated"), std::string::npos)
                << loaded->errorMessage;
            EXPECT_NE(loaded->errorMessage.find("row " + std::string(found[1]) + " of " +
                                                std::string(found[2])),
                      std::string::npos)
                << loaded->errorMessage;
            ASSERT_TRUE(loaded->picture);
            EXPECT_EQ(describeDifference(*reference, *loaded->picture, 0, firstMissing), "");
            Pixels black = *reference;
            std::fill(black.colours.begin(), black.colours.end(), Colour{0, 0, 0});
            EXPECT_EQ(describeDifference(black, *loaded->picture, firstMissing), "");
        }
    }
}

TEST_F(BrokenFiles, AHeaderAskingForTooManyPixelsIsRefused) {
    // 65535 x 65535 monochrome, then a little data.
    const std::vector<uint8_t> huge = {0, 1,  0,    8,    0,    1,    0,    2,    0,    85,
                                       0, 85, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x02, 0x12, 0x34};
    const std::string path = scratchPath("huge.img");
    writeBytes(path, huge);
    for (const LoadOutcome &loaded : {loadFile(path), loadInPieces(huge, 1)}) {
        ASSERT_TRUE(loaded.failed());
        EXPECT_EQ(loaded.errorCode, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
        EXPECT_NE(loaded.errorMessage.find("65535 x 65535"), std::string::npos)
            << loaded.errorMessage;
        EXPECT_FALSE(loaded.picture);
    }
}

// A plane count the module cannot show whole would come out as a mix of planes, and a
// thumbnail of noise: it is refused with the reason.
TEST_F(BrokenFiles, APlaneCountThatCannotBeShownFaithfullyIsRefusedSayingWhy) {
    // 12 planes of an 8 x 1 picture, each plane row one solid run.
    std::vector<uint8_t> twelve = {0, 1, 0, 8, 0, 12, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1};
    for (int plane = 0; plane < 12; ++plane)
        twelve.push_back(plane % 2 ? 0x81 : 0x01);
    const std::string path = scratchPath("twelve-planes.img");
    writeBytes(path, twelve);
    for (const LoadOutcome &loaded : {loadFile(path), loadInPieces(twelve, 3)}) {
        ASSERT_TRUE(loaded.failed());
        EXPECT_EQ(loaded.errorCode, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
        EXPECT_NE(loaded.errorMessage.find("cannot be shown faithfully: 12 planes"),
                  std::string::npos)
            << loaded.errorMessage;
        EXPECT_FALSE(loaded.picture);
    }
}

// Within the pixel limit, a picture the process has no room for is an error saying so. (Not in
// sanitizer builds, whose shadow memory needs more address space than the limit leaves.)
TEST_F(BrokenFiles, APictureWithoutRoomIsAnErrorSayingSo) {
    if (*GEMIMG_SANITIZER_RUNTIME != '\0') GTEST_SKIP() << "a sanitizer build";
    const std::optional<std::string> prlimit = findProgram("prlimit");
    requireTool(prlimit, "prlimit", "util-linux");
    if (IsSkipped() || HasFatalFailure()) return;
    // 16000 x 16000 pixels take 768 MB as RGB; the process may have 512 MB of address space.
    const std::vector<uint8_t> large = {0, 1,  0,    8,    0,    1,    0,    2,    0,    85,
                                        0, 85, 0x3E, 0x80, 0x3E, 0x80, 0x80, 0x02, 0x12, 0x34};
    const std::string path = scratchPath("large.img");
    writeBytes(path, large);
    const tooltest::RunResult run = tooltest::runCommand(
        {"--as=" + std::to_string(512u << 20), GEMIMG_TEST_PROGRAM, "--load", path}, {}, *prlimit);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.output.find("no memory for a picture of 16000 x 16000 pixels"), std::string::npos)
        << run.output;
}

TEST_F(BrokenFiles, WhatIsNotAGemImageIsRefusedSayingSo) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string reason;
        // Refused before a picture is made; otherwise only when the file's end shows the header
        // does not fit, after the picture (still blank) was made.
        bool beforeAnyPicture = true;
    };
    std::vector<Case> cases = {
        {"png",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0},
         "version word"},
        {"zero planes", {0, 1, 0, 8, 0, 0, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1, 0xFF}, "0 planes"},
        {"header longer than the file",
         {0, 1, 0, 200, 0, 1, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1, 0xFF},
         "longer than the file"},
        {"too short for a header", {0, 1, 0, 8, 0, 1}, "header takes 16"},
    };
    // A header longer than the file, and longer than the loader reads before it begins.
    std::vector<uint8_t> longHeader(1600, 0xFF);
    const uint8_t words[] = {0, 1, 0x03, 0xE8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1};
    std::copy(std::begin(words), std::end(words), longHeader.begin());
    cases.push_back(
        {"header of 1000 words in 1600 bytes", longHeader, "longer than the file", false});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome loaded = loadInPieces(c.bytes, 3, nullptr, "gemimg");
        ASSERT_TRUE(loaded.failed());
        EXPECT_EQ(loaded.errorCode, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
        EXPECT_NE(loaded.errorMessage.find("not a GEM raster image"), std::string::npos)
            << loaded.errorMessage;
        EXPECT_NE(loaded.errorMessage.find(c.reason), std::string::npos) << loaded.errorMessage;
        if (c.beforeAnyPicture) {
            EXPECT_FALSE(loaded.picture);
        }
    }
}

class MissingModule : public PixbufTest {};

TEST_F(MissingModule, IsAnErrorNamingThePathTried) {
    tooltest::RunOptions options;
    options.environment = {{"GEMIMG_MODULE", "/nonexistent/gemfilter.so"}};
    const tooltest::RunResult run = tooltest::runCommand(
        {"--load", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img"}, options, GEMIMG_TEST_PROGRAM);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.output.find("could not be loaded"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/nonexistent/gemfilter.so"), std::string::npos) << run.output;
}

TEST_F(MissingModule, UnnamedAndNotInstalledIsAnErrorNamingThePlacesLookedAt) {
    if (fs::exists(GEMIMG_CONFIGURED_MODULE_PATH))
        GTEST_SKIP() << "a module is installed at " << GEMIMG_CONFIGURED_MODULE_PATH;
    tooltest::RunOptions options;
    options.environment = {{"GEMIMG_MODULE", std::nullopt}};
    const tooltest::RunResult run = tooltest::runCommand(
        {"--load", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img"}, options, GEMIMG_TEST_PROGRAM);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.output.find("was not found"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(GEMIMG_CONFIGURED_MODULE_PATH), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("GEMIMG_MODULE"), std::string::npos) << run.output;
}

} // namespace
} // namespace gemimg::pixbuftest
