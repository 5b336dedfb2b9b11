// Files that are broken, cut short or not GEM images at all, and a module that is missing: each
// gives what it must (a picture, a partial picture with an error saying where the data ends, or
// a refusal), never a crash or a picture of the wrong size.
#include "pixbuf_environment.h"
#include "pixbuf_loading.h"
#include "support/command_runner.h"

#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <set>

namespace gemimg::pixbuftest {
namespace {
namespace fs = std::filesystem;

// The header's width and height words.
std::pair<int, int> headerSize(const std::vector<uint8_t> &bytes) {
    if (bytes.size() < 16) return {0, 0};
    return {bytes[12] << 8 | bytes[13], bytes[14] << 8 | bytes[15]};
}

// What loading a broken file must give.
enum class Outcome {
    Shown,        // the whole picture, no error
    CutShort,     // an error saying where the data runs out; the rows before it are shown
    NotGem,       // the loader's refusal: not a GEM raster image
    Unrecognised, // gdk-pixbuf hands the file to no loader (only when loaded as a file)
};

struct Expected {
    Outcome outcome;
    // What the error says: the reason of a refusal, or "row R of H" of the data's end.
    std::string says;
};

void expectOutcome(const LoadOutcome &loaded, const std::vector<uint8_t> &bytes,
                   const Expected &expected) {
    switch (expected.outcome) {
    case Outcome::Shown:
        EXPECT_FALSE(loaded.failed()) << loaded.errorMessage;
        ASSERT_TRUE(loaded.picture) << "no picture";
        break;
    case Outcome::CutShort:
        ASSERT_TRUE(loaded.failed()) << "no error";
        EXPECT_EQ(*loaded.errorDomain, GDK_PIXBUF_ERROR);
        EXPECT_EQ(loaded.errorCode, GDK_PIXBUF_ERROR_CORRUPT_IMAGE);
        EXPECT_NE(loaded.errorMessage.find("data runs out in " + expected.says), std::string::npos)
            << loaded.errorMessage;
        break;
    case Outcome::NotGem:
    case Outcome::Unrecognised:
        ASSERT_TRUE(loaded.failed()) << "no error";
        EXPECT_EQ(*loaded.errorDomain, GDK_PIXBUF_ERROR);
        EXPECT_EQ(loaded.errorCode, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
        if (expected.outcome == Outcome::NotGem) {
            EXPECT_NE(loaded.errorMessage.find("not a GEM raster image: "), std::string::npos)
                << loaded.errorMessage;
            EXPECT_NE(loaded.errorMessage.find(expected.says), std::string::npos)
                << loaded.errorMessage;
        }
        EXPECT_FALSE(loaded.picture);
        break;
    }
    if (loaded.picture) {
        EXPECT_EQ(std::make_pair(loaded.picture->width, loaded.picture->height), headerSize(bytes));
    }
}

// Loaded as a file, where gdk-pixbuf picks the loader by the first bytes, and in pieces to the
// GEM loader, which then has the file whatever its first bytes look like. A file cut short in
// its first row may come from gdk_pixbuf_new_from_file without its blank picture.
void expectEveryWay(const std::string &path, const Expected &asFile, const Expected &inPieces) {
    const std::vector<uint8_t> bytes = readBytes(path);
    {
        SCOPED_TRACE("whole file");
        const LoadOutcome loaded = loadFile(path);
        expectOutcome(loaded, bytes, asFile);
    }
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        const LoadOutcome loaded = loadInPieces(bytes, piece, nullptr, "gemimg");
        expectOutcome(loaded, bytes, inPieces);
        if (inPieces.outcome == Outcome::CutShort) {
            EXPECT_TRUE(loaded.picture) << "no picture of the rows before the data's end";
        }
    }
}

struct BrokenInput {
    const char *file;
    Expected asFile;
    // Where it differs from asFile: gdk-pixbuf hands the file to no loader, the GEM loader given
    // it refuses it or shows it.
    std::optional<Expected> inPieces = std::nullopt;
};

const Expected kShown{Outcome::Shown, ""};
const Expected kUnrecognised{Outcome::Unrecognised, ""};
Expected cutShort(const char *rows) {
    return {Outcome::CutShort, rows};
}
Expected notGem(const char *reason) {
    return {Outcome::NotGem, reason};
}

// Every file of the module suite's broken inputs, and what showing it must give. The module
// decides which rows a file has; the loader shows them, says where the data ran out, and refuses
// what cannot be a GEM raster image.
const std::vector<BrokenInput> &brokenInputs() {
    static const std::vector<BrokenInput> inputs = {
        {"all-00-data.img", cutShort("row 1 of 4")},
        {"all-ff-data.img", kShown},
        {"bit-string-past-the-end.img", cutShort("row 1 of 3")},
        {"header-only.img", cutShort("row 1 of 8")},
        {"header-words-0.img", kUnrecognised, notGem("header length is 0 words")},
        {"header-words-12-of-garbage.img", kUnrecognised, kShown},
        {"header-words-65535.img", kUnrecognised,
         notGem("header of 65535 words (131070 bytes) is longer than the file")},
        {"height-65535.img", cutShort("row 4 of 65535")},
        {"huge-width-24bit.img", cutShort("row 1 of 2")},
        {"huge-width-8-planes.img", cutShort("row 1 of 3")},
        {"huge-width-mono.img", cutShort("row 1 of 2")},
        {"huge-width-planar.img", cutShort("row 1 of 2")},
        {"pattern-length-0.img", cutShort("row 2 of 3")},
        {"pattern-length-65535-24bit.img", cutShort("row 1 of 2")},
        {"pattern-length-65535-planar.img", cutShort("row 1 of 3")},
        {"pattern-length-65535.img", cutShort("row 1 of 3")},
        {"planes-24-with-11-header-words.img", kUnrecognised, cutShort("row 1 of 4")},
        {"runs-across-row-ends.img", kShown},
        {"scan-line-run-255.img", kShown},
        {"scan-line-run-at-the-end.img", cutShort("row 1 of 4")},
        {"scan-line-run-without-marker.img", cutShort("row 3 of 3")},
        {"scan-line-runs-in-dropped-planes.img", cutShort("row 3 of 6")},
        {"scan-line-runs-only.img", cutShort("row 1 of 4")},
        {"truncated-data.img", cutShort("row 2 of 6")},
        {"truncated-eight-plane-indexed.img", cutShort("row 2 of 5")},
        {"truncated-header.img", notGem("it is 15 bytes long")},
        {
            "truncated-mode-word.img",
            notGem("header of 9 words (18 bytes) is longer than the file"),
        },
        {"truncated-planar-data.img", cutShort("row 1 of 5")},
        {"zero-height.img", notGem("its height is 0 rows")},
        {"zero-pixel-size.img", kShown},
        {"zero-planes.img", notGem("it has 0 planes")},
        {"zero-width-planar.img", notGem("its width is 0 pixels")},
        {"zero-width.img", notGem("its width is 0 pixels")},
    };
    return inputs;
}

class BrokenFiles : public PixbufTest {};

TEST_F(BrokenFiles, OfTheModulesSuiteGiveWhatEachMust) {
    std::set<std::string> listed;
    for (const BrokenInput &input : brokenInputs()) {
        SCOPED_TRACE(input.file);
        listed.insert(input.file);
        expectEveryWay(std::string(GEMIMG_BROKEN_INPUTS_DIR) + "/" + input.file, input.asFile,
                       input.inPieces.value_or(input.asFile));
    }
    // A broken input added to the folder says here what it must give.
    for (const auto &entry : fs::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR))
        if (entry.path().extension() == ".img") {
            EXPECT_TRUE(listed.count(entry.path().filename().string()))
                << entry.path().filename().string() << " is not in the table of broken inputs";
        }
}

// Copies of real files cut inside the header words, just after them, inside an extended header
// and in the data. One cut before the header's end is refused; any other is shown as far as
// its data goes, which is where gemimg, driving the same module, says the data runs out, or
// whole when the module never needs the bytes cut off (the dropped planes of an 8-plane file's
// last row, the scan lines a 24-plane file's picture does not show).
TEST_F(BrokenFiles, CutCopiesOfRealFilesAreRefusedOrShownAsFarAsTheirData) {
    std::vector<std::string> sources = {std::string(GEMIMG_SAMPLES_DIR) + "/planar8.img",
                                        std::string(GEMIMG_SAMPLES_DIR) + "/rgb24.img"};
    for (const char *name :
         {"grafprog.img", "rtr_dialog.img", "dbox8.img", "info24.img", "marker.img"})
        if (fs::exists(fs::path(GEMIMG_WILD_DIR) / name))
            sources.push_back((fs::path(GEMIMG_WILD_DIR) / name).string());
    for (const std::string &source : sources) {
        const std::vector<uint8_t> whole = readBytes(source);
        const std::size_t headerBytes = 2u * (whole[2] << 8 | whole[3]);
        for (const std::size_t length : {std::size_t{1}, std::size_t{10}, std::size_t{16},
                                         std::size_t{23}, whole.size() / 2, whole.size() - 1}) {
            if (length >= whole.size()) continue;
            SCOPED_TRACE(source + " cut to " + std::to_string(length) + " bytes");
            const std::string cut = scratchPath("cut-" + std::to_string(length) + "-" +
                                                fs::path(source).filename().string());
            writeBytes(cut, std::span(whole).first(length));
            if (length < 16 || length < headerBytes) {
                const Expected refused = notGem(length < 16 ? "long (a GEM raster header takes 16)"
                                                            : "is longer than the file");
                const std::vector<uint8_t> bytes = readBytes(cut);
                // gdk-pixbuf offers a file this short to the loader only when its first bytes
                // still look like a GEM header.
                const LoadOutcome asFile = loadFile(cut);
                const bool offered = asFile.errorMessage.find("not a GEM") != std::string::npos;
                expectOutcome(asFile, bytes, offered ? refused : kUnrecognised);
                expectOutcome(loadInPieces(bytes, 7, nullptr, "gemimg"), bytes, refused);
                continue;
            }
            const tooltest::RunResult converted =
                tooltest::runCommand({"convert", cut, scratchPath("cut.png")});
            ASSERT_TRUE(converted.exited && converted.status == 0) << converted.describe();
            std::smatch found;
            const Expected expected =
                std::regex_search(converted.errors, found,
                                  std::regex("data runs out in (row [0-9]+ of [0-9]+)"))
                    ? Expected{Outcome::CutShort, found[1]}
                    : kShown;
            expectEveryWay(cut, expected, expected);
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
// black from the row where the data runs out, and says it is cut short there.
TEST_F(BrokenFiles, ATruncatedFileShowsItsRowsAndSaysWhereItIsCutShort) {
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
            // Loaded as a file, gdk-pixbuf puts the file's name before it.
            const std::string says = "the file is cut short: its image data runs out in row " +
                                     std::string(found[1]) + " of " + std::string(found[2]) +
                                     "; the rows from there on are left black";
            EXPECT_TRUE(loaded->errorMessage.ends_with(says)) << loaded->errorMessage;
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
    EXPECT_NE(run.output.find("cannot load module '/nonexistent/gemfilter.so': "),
              std::string::npos)
        << run.output;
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
    EXPECT_NE(run.output.find(" exists (name it with GEMIMG_MODULE)"), std::string::npos)
        << run.output;
}

} // namespace
} // namespace gemimg::pixbuftest
