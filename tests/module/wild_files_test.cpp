// Real GEM raster files from other software (../shared/wild, read in place): extended headers
// of 11, 17, 59 and 779 words, pixel sizes of 0, widths that are no multiple of 8. Each decodes
// in step with its data: the rows end exactly where the file does (8-plane files: before the
// last scan line's planes 5 to 8, which are never needed), nothing is read past the end, and
// pausing or returning to saved boundaries changes nothing.
#include "module_fixtures.h"

#include <gemimg/testhost/disk_file.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DiskFile;
using gemimg::testhost::Stream;

enum class Ends { AtTheEndOfTheFile, BeforeTheEndOfTheFile };

struct WildCase {
    const char *file;
    uint32_t imageType;
    uint32_t width, height;
    uint32_t horizontalResolution, verticalResolution;
    uint32_t dataStart;
    Ends ends;
};

void PrintTo(const WildCase &c, std::ostream *out) {
    *out << c.file;
}

class WildFiles : public ModuleTest, public testing::WithParamInterface<WildCase> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (IsSkipped()) return;
        path_ = std::filesystem::path(GEMIMG_WILD_DIR) / GetParam().file;
        if (!std::filesystem::exists(path_))
            GTEST_SKIP() << path_ << " is absent: the real-world files are not here";
        std::ifstream in(path_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path path_;
    Bytes bytes_;
};

TEST_P(WildFiles, DecodeInStepWithTheirData) {
    const WildCase &c = GetParam();
    DiskFile file(path_.string());
    Stream stream(module(), file, nullptr, {.recordCalls = false});
    ASSERT_TRUE(openAndSection(stream));
    const ImageHeader &header = *stream.header();
    EXPECT_EQ(header.imageType, c.imageType);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.horizontalResolution, c.horizontalResolution);
    EXPECT_EQ(header.verticalResolution, c.verticalResolution);
    EXPECT_EQ(stream.save().position, c.dataStart) << "where the image data starts";

    stream.readAll();
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(stream.rowsDelivered(), c.height);
    const uint32_t end = stream.save().position;
    if (c.ends == Ends::AtTheEndOfTheFile) {
        EXPECT_EQ(end, bytes_.size());
    } else {
        EXPECT_LT(end, bytes_.size());
    }
}

TEST_P(WildFiles, PausingAndReturningChangeNothing) {
    const auto whole = decodeAll(module(), bytes_);
    const auto paused = decodeAll(module(), bytes_, {.pauseEvery = 1});
    EXPECT_EQ(paused, whole) << gemimg::testhost::describeDifferences(paused, whole);
    const SavingDecode saving = decodeSavingEveryRow(module(), bytes_);
    ASSERT_EQ(saving.rows, whole.rows);
    for (std::size_t b = 0; b < saving.boundaries.size(); b += 17) {
        const Boundary &boundary = saving.boundaries[b];
        EXPECT_EQ(rowsAfterRestore(module(), bytes_, boundary.save),
                  suffix(whole.rows, boundary.rowsBefore))
            << "returning to the boundary after row " << boundary.rowsBefore;
    }
}

constexpr auto AtEnd = Ends::AtTheEndOfTheFile;

INSTANTIATE_TEST_SUITE_P(
    Files, WildFiles,
    testing::Values(
        WildCase{"grafprog.img", TypeMono, 640, 400, 68, 68, 16, AtEnd},
        WildCase{"tiger.img", TypeMono, 384, 152, 150, 68, 16, AtEnd},
        WildCase{"rtr_logo.img", TypeMono, 216, 177, 0, 0, 16, AtEnd},
        WildCase{"rtr_banner.img", TypeMono, 531, 39, 0, 0, 16, AtEnd},
        WildCase{"select_box.img", TypeMono, 66, 32, 8, 8, 16, AtEnd},
        WildCase{"title.img", TypeMono, 82, 18, 0, 0, 16, AtEnd},
        WildCase{"marker.img", TypeMono, 20, 86, 91, 91, 34, AtEnd},
        WildCase{"rtr_dialog.img", TypePlanar16, 325, 181, 0, 0, 118, AtEnd},
        WildCase{"st-guide.img", TypePlanar16, 515, 153, 0, 0, 118, AtEnd},
        WildCase{"dbox8.img", TypePlanar16, 358, 134, 68, 68, 1558, Ends::BeforeTheEndOfTheFile},
        // 24 planes: every four plane rows still make a row, so the 60 rows end
        // long before the file does.
        WildCase{"info24.img", TypePlanar16, 60, 60, 90, 90, 22, Ends::BeforeTheEndOfTheFile}),
    [](const testing::TestParamInfo<WildCase> &info) {
        return testName(std::filesystem::path(info.param.file).stem().string());
    });

} // namespace
