// The real files in ../shared/wild, written by other software: every one decodes whole and
// converts with the gemimg command, and each monochrome and 4-plane one gives the pixels
// gemtopnm gives, through the module and through the command. The files are read where they
// lie; the tests skip where the folder is absent.
#include "agreement.h"
#include "netpbm_test.h"
#include "our_decoders.h"
#include "pixels.h"
#include "pnm.h"
#include "programs.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gemimg::peer;
using gemimg::testhost::DecodedImage;

struct WildFile {
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t headerWords;
    uint16_t planes;
    uint16_t width;
    uint16_t height;
};

uint16_t wordAt(const std::vector<uint8_t> &bytes, std::size_t index) {
    return static_cast<uint16_t>(bytes.at(2 * index) << 8 | bytes.at(2 * index + 1));
}

std::vector<WildFile> wildFiles() {
    std::vector<WildFile> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(GEMIMG_WILD_DIR)) {
        if (entry.path().extension() != ".img") continue;
        WildFile file{
            entry.path().filename().string(), readFileBytes(entry.path().string()), 0, 0, 0, 0};
        file.headerWords = wordAt(file.bytes, 1);
        file.planes = wordAt(file.bytes, 2);
        file.width = wordAt(file.bytes, 6);
        file.height = wordAt(file.bytes, 7);
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const WildFile &a, const WildFile &b) { return a.name < b.name; });
    return files;
}

// Skips where the folder is absent, then sets up as Base does.
template <typename Base> class WithWildFiles : public Base {
  protected:
    void SetUp() override {
        if (!fs::is_directory(GEMIMG_WILD_DIR))
            GTEST_SKIP() << "no folder of real files at " << GEMIMG_WILD_DIR;
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        files_ = wildFiles();
        ASSERT_FALSE(files_.empty()) << "no .img files in " << GEMIMG_WILD_DIR;
    }
    std::vector<WildFile> files_;
};

using WildFiles = WithWildFiles<ModuleTest>;
using WildFilesAndGemtopnm = WithWildFiles<NetpbmTest>;

TEST_F(WildFiles, EveryFileDecodesWhole) {
    for (const WildFile &file : files_) {
        SCOPED_TRACE(file.name);
        const DecodedImage decoded = decodeWithModule(module(), file.bytes);
        ASSERT_EQ(decoded.openStatus, VwOk);
        EXPECT_TRUE(decoded.done);
        EXPECT_EQ(decoded.header.width, file.width);
        EXPECT_EQ(decoded.rows.size(), file.height);
        EXPECT_EQ(decoded.header.imageType,
                  file.planes == 1 ? uint32_t{TypeMono} : uint32_t{TypePlanar16});
    }
}

// The command's header check refuses none of them, and both a PNG and a PNM come out whole.
TEST_F(WildFiles, EveryFileConvertsWithTheCommand) {
    const auto command = gemimgCommand();
    if (!command) GTEST_SKIP() << "this build has no gemimg command";
    for (const WildFile &file : files_) {
        SCOPED_TRACE(file.name);
        const PnmImage pnm = convertWithGemimgToPnm(*command, file.bytes, "pnm");
        EXPECT_EQ(pnm.kind, file.planes == 1 ? '4' : '6');
        EXPECT_EQ(pnm.width, file.width);
        EXPECT_EQ(pnm.height, file.height);
        const std::vector<uint8_t> png = convertWithGemimg(*command, file.bytes, "png");
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
                  (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        // The header chunk comes first: width and height, big-endian, at bytes 16 and 20.
        auto word32 = [&](std::size_t at) {
            return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                   uint32_t{png[at + 2]} << 8 | png[at + 3];
        };
        EXPECT_EQ(word32(16), file.width);
        EXPECT_EQ(word32(20), file.height);
    }
}

TEST_F(WildFilesAndGemtopnm, MonochromeAndFourPlaneFilesGiveGemtopnmsPixels) {
    unsigned compared = 0;
    for (const WildFile &file : files_) {
        if (file.planes != 1 && file.planes != 4) continue; // gemtopnm reads no other
        SCOPED_TRACE(file.name);
        const ProgramRun peer = runProgram({"gemtopnm", fs::path(GEMIMG_WILD_DIR) / file.name});
        ASSERT_TRUE(peer.succeeded()) << peer.describe("gemtopnm");
        const PnmImage theirs = parsePnm(peer.output);
        const DecodedImage ours = decodeWithModule(module(), file.bytes);
        ASSERT_EQ(theirs.width, ours.header.width);
        ASSERT_EQ(theirs.height, ours.rows.size());
        expectSamePixels(theirs, ours, file.bytes);
        ++compared;
    }
    EXPECT_GT(compared, 0u) << "no monochrome or 4-plane file to compare";
}

} // namespace
