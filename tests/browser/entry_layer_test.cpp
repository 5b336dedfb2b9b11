// The page's entry layer, built for this machine: rows read a few at a time are the picture
// layer's RGBA of what the module delivers, several views read side by side keep apart, a cut
// file stops at the row where its data ends, and the description stays JSON whatever the file
// holds.
#include "module_test_base.h"
#include "support/gem_writer.h"

#include <entry.h>

#include <gemimg/host/decode.h>
#include <gemimg/host/row_bytes.h>
#include <gemimg/picture/row_pixels.h>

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

using namespace gemimg;
using namespace gemimg::testsupport;

enum State { Refused = 1, Failed = 2, Reading = 3, Done = 4, DataRanOut = 5 };

std::vector<uint8_t> readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ViewDeleter {
    void operator()(GemimgView *view) const { gemimg_view_delete(view); }
};
using View = std::unique_ptr<GemimgView, ViewDeleter>;

View openView(const std::vector<uint8_t> &bytes) {
    View view(gemimg_view_new(static_cast<uint32_t>(bytes.size())));
    if (view && !bytes.empty())
        std::memcpy(gemimg_view_file(view.get()), bytes.data(), bytes.size());
    if (view) gemimg_view_open(view.get());
    return view;
}

std::string describe(GemimgView *view) {
    return gemimg_view_describe(view);
}

// Reads `rows` rows and appends their RGBA to `out`; returns how many came.
uint32_t readInto(GemimgView *view, uint32_t rows, uint32_t width, std::vector<uint8_t> &out) {
    const uint32_t got = gemimg_view_read(view, rows);
    const uint8_t *pixels = gemimg_view_pixels(view);
    out.insert(out.end(), pixels, pixels + std::size_t{4} * width * got);
    return got;
}

// Every row of the view, `slice` rows a call.
std::vector<uint8_t> readAll(GemimgView *view, uint32_t slice, uint32_t width) {
    std::vector<uint8_t> rgba;
    while (gemimg_view_state(view) == Reading)
        if (readInto(view, slice, width, rgba) == 0) break;
    return rgba;
}

// What every host shows of the file: the module's rows, decoded whole through the host
// library, turned into RGBA by the picture layer.
struct Expected {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

Expected expectedPicture(const host::Module &module, const std::vector<uint8_t> &bytes) {
    host::DecodeOptions options;
    options.everyPlaneAnswer = 1; // as every host asks
    const host::DecodedImage decoded = host::decodeAll(module, bytes, options);
    const std::span<const uint8_t> start(bytes.data(),
                                         std::min(bytes.size(), picture::kHeaderLookBytes));
    const picture::HeaderCheck check = picture::checkHeader(start, bytes.size());
    const picture::FilePalette palette = picture::readFilePalette(*check.header, start);
    std::vector<picture::Rgb> colours;
    for (const host::PaletteColor &c : decoded.palette)
        colours.push_back({static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green),
                           static_cast<uint8_t>(c.blue)});
    picture::PictureSources sources;
    sources.header = &decoded.header;
    sources.rowBytes = host::rowBytesFor(decoded.header);
    sources.moduleColours = colours;
    sources.fileHeader = &*check.header;
    sources.filePalette = &palette;
    // Asked, the module gives every plane of the counts it can as 8-bit indexes or RGB.
    sources.everyPlane =
        !decoded.everyPlaneRequests.empty() &&
        (decoded.header.imageType == TypeIndexed8 || decoded.header.imageType == TypeRgb24);
    const picture::Picture picture =
        *picture::planPicture(sources, picture::PalettePreference::File).picture;
    const picture::RowPixels pixels(picture);
    Expected expected{picture.width, picture.height, {}};
    std::vector<uint8_t> row(std::size_t{4} * picture.width);
    for (const std::vector<uint8_t> &delivered : decoded.rows) {
        pixels.toRgba(delivered.data(), row.data());
        expected.rgba.insert(expected.rgba.end(), row.begin(), row.end());
    }
    return expected;
}

// 16 x `rows` monochrome, each row one bit string: row y holds 0x10 + y twice.
std::vector<uint8_t> numberedRows(uint32_t rows, uint32_t repeatOfLast = 1) {
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, static_cast<uint16_t>(rows), 1);
    for (uint32_t y = 0; y < rows; ++y) {
        const auto value = static_cast<uint8_t>(0x10 + y % 200);
        image.rows.push_back(byteRow({value, value}));
    }
    image.rows.back().repeat = static_cast<uint8_t>(repeatOfLast);
    return encodeFile(image, {Strategy::BitStringsOnly, 1});
}

std::vector<std::filesystem::path> pictureFiles() {
    std::vector<std::filesystem::path> files;
    for (const char *dir : {GEMIMG_SAMPLES_DIR, GEMIMG_WILD_DIR}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".img") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class EntryLayer : public ModuleTest {};

TEST_F(EntryLayer, RowsReadInAnySliceAreThePictureLayersRgbaOfTheModulesRows) {
    const auto files = pictureFiles();
    ASSERT_FALSE(files.empty());
    for (const auto &file : files) {
        const std::vector<uint8_t> bytes = readFile(file);
        const Expected expected = expectedPicture(module(), bytes);
        for (const uint32_t slice : {1u, 7u, 1u << 20}) {
            SCOPED_TRACE(file.filename().string() + ", " + std::to_string(slice) + " rows a call");
            const View view = openView(bytes);
            ASSERT_TRUE(view);
            ASSERT_EQ(gemimg_view_state(view.get()), Reading) << describe(view.get());
            const std::vector<uint8_t> rgba = readAll(view.get(), slice, expected.width);
            EXPECT_EQ(gemimg_view_state(view.get()), Done) << describe(view.get());
            EXPECT_EQ(rgba.size(), std::size_t{4} * expected.width * expected.height);
            EXPECT_TRUE(rgba == expected.rgba);
        }
    }
}

// Each view's rows reach it alone, however the reads of open views interleave.
TEST_F(EntryLayer, ViewsReadSideBySideKeepTheirOwnRows) {
    const std::vector<uint8_t> first = readFile(GEMIMG_SAMPLES_DIR "/mono.img");
    const std::vector<uint8_t> second = readFile(GEMIMG_SAMPLES_DIR "/planar16.img");
    const Expected a = expectedPicture(module(), first);
    const Expected b = expectedPicture(module(), second);
    const View viewA = openView(first);
    const View viewB = openView(second);
    std::vector<uint8_t> rgbaA, rgbaB;
    while (gemimg_view_state(viewA.get()) == Reading || gemimg_view_state(viewB.get()) == Reading) {
        readInto(viewA.get(), 3, a.width, rgbaA);
        readInto(viewB.get(), 2, b.width, rgbaB);
    }
    EXPECT_TRUE(rgbaA == a.rgba);
    EXPECT_TRUE(rgbaB == b.rgba);
}

TEST_F(EntryLayer, CutFileStopsAtTheRowWhereItsDataEnds) {
    struct Cut {
        const char *name;
        std::vector<uint8_t> whole;
        std::size_t size;
        uint32_t dataEndRow;
    };
    const std::vector<uint8_t> ten = numberedRows(10);
    const std::vector<uint8_t> long3000 = numberedRows(3000);
    // Rows 1 to 4, then row 5 delivered three times by a scan-line run: its passes all read
    // from one position, so the data is found to end in row 5 only after its last pass.
    std::vector<uint8_t> repeated = numberedRows(5, 3);
    const std::vector<Cut> cuts = {
        {"inside row 7", ten, 16 + 6 * 4 + 2, 7},
        {"after row 6", ten, 16 + 6 * 4, 7},
        {"header only", ten, 16, 1},
        {"on a 4096-byte block boundary", long3000, 8192, (8192 - 16) / 4 + 1},
        {"inside a repeated row", repeated, repeated.size() - 1, 5},
    };
    for (const Cut &cut : cuts) {
        const Expected whole = expectedPicture(module(), cut.whole);
        const std::vector<uint8_t> bytes(cut.whole.begin(),
                                         cut.whole.begin() + static_cast<long>(cut.size));
        for (const uint32_t slice : {1u, 1u << 20}) {
            SCOPED_TRACE(std::string(cut.name) + ", " + std::to_string(slice) + " rows a call");
            const View view = openView(bytes);
            ASSERT_EQ(gemimg_view_state(view.get()), Reading) << describe(view.get());
            const std::vector<uint8_t> rgba = readAll(view.get(), slice, whole.width);
            EXPECT_EQ(gemimg_view_state(view.get()), DataRanOut);
            const std::string description = describe(view.get());
            EXPECT_NE(description.find("\"dataEndRow\":" + std::to_string(cut.dataEndRow) + ","),
                      std::string::npos)
                << description;
            // The rows before it are the whole file's.
            const std::size_t kept = std::size_t{4} * whole.width * (cut.dataEndRow - 1);
            ASSERT_GE(rgba.size(), kept);
            EXPECT_TRUE(std::equal(rgba.begin(), rgba.begin() + static_cast<long>(kept),
                                   whole.rgba.begin()));
        }
    }
}

TEST_F(EntryLayer, FilesThatAreNoGemImageAreRefusedWithTheReason) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *reason;
    };
    const std::string text = "Only some text.\n";
    const std::vector<Case> cases = {
        {"empty", {}, "not a GEM raster image: it is 0 bytes long"},
        {"text", {text.begin(), text.end()}, "not a GEM raster image: its version word is"},
        {"no rows",
         {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 16, 0, 0},
         "not a GEM raster image: its height is 0 rows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const View view = openView(c.bytes);
        ASSERT_TRUE(view);
        EXPECT_EQ(gemimg_view_state(view.get()), Refused);
        EXPECT_EQ(gemimg_view_read(view.get(), 10), 0u);
        EXPECT_NE(describe(view.get()).find(std::string("\"message\":\"") + c.reason),
                  std::string::npos)
            << describe(view.get());
    }
}

// However broken, a file ends reading in a final state, within its height, and with every row
// delivered when it says it is done.
TEST_F(EntryLayer, EveryBrokenInputEndsInAFinalState) {
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR)) {
        if (entry.path().extension() != ".img") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const View view = openView(readFile(entry.path()));
        ASSERT_TRUE(view);
        uint32_t rows = 0;
        while (gemimg_view_state(view.get()) == Reading) {
            const uint32_t got = gemimg_view_read(view.get(), 64);
            if (got == 0) break;
            rows += got;
        }
        const int32_t state = gemimg_view_state(view.get());
        const std::string description = describe(view.get());
        EXPECT_TRUE(state == Refused || state == Failed || state == Done || state == DataRanOut)
            << description;
        EXPECT_NE(description.find("\"rowsRead\":" + std::to_string(rows) + ","), std::string::npos)
            << description;
        if (state == Done) {
            EXPECT_NE(description.find("\"height\":" + std::to_string(rows) + ","),
                      std::string::npos)
                << description;
        }
    }
    EXPECT_GT(files, 0u);
}

// A file's own words reach the description: an extension marker of a quote, a backslash and a
// control byte must come out as JSON string escapes.
TEST_F(EntryLayer, DescriptionEscapesWhatTheFileHolds) {
    GemImage image;
    image.header = headerFor(Layout::Mono, 16, 1, 1);
    image.header.headerWords = 10;
    image.header.fillerWords = {0x225C, 0x0141}; // '"', '\', 0x01, 'A'
    image.rows.push_back(byteRow({0x12, 0x34}));
    const View view = openView(encodeFile(image));
    ASSERT_EQ(gemimg_view_state(view.get()), Reading);
    const std::string description = describe(view.get());
    EXPECT_NE(description.find(R"(starts with '\"\\\\x01A')"), std::string::npos) << description;
}

} // namespace
