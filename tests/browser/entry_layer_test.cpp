// The page's entry layer, built for this machine: rows read a few at a time are the picture
// layer's RGBA of what the module delivers, or the rows of gemimg's PNG, or a reduced picture
// of box averages; several views read side by side keep apart, a cut file stops at the row
// where its data ends, a file's first bytes say whether the page takes it on, and the
// description stays JSON whatever the file holds.
#include "support/gem_writer.h"
#include "support/module_test.h"

#include <entry.h>

#include <gemimg/picture/png_form.h>
#include <gemimg/picture/row_bytes.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/testhost/decode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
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

View openView(const std::vector<uint8_t> &bytes, int32_t form = GEMIMG_ROWS_RGBA) {
    View view(gemimg_view_new(static_cast<double>(bytes.size()), form));
    if (view && !bytes.empty())
        std::memcpy(gemimg_view_file(view.get()), bytes.data(), bytes.size());
    if (view) gemimg_view_open(view.get());
    return view;
}

std::string describe(GemimgView *view) {
    return gemimg_view_describe(view);
}

// Reads `rows` rows and appends their bytes (RGBA or PNG rows) to `out`; returns how many came.
uint32_t readInto(GemimgView *view, uint32_t rows, std::vector<uint8_t> &out) {
    const uint32_t got = gemimg_view_read(view, rows);
    const uint8_t *pixels = gemimg_view_pixels(view);
    out.insert(out.end(), pixels, pixels + std::size_t{gemimg_view_row_bytes(view)} * got);
    return got;
}

// Every row of the view, `slice` rows a call.
std::vector<uint8_t> readAll(GemimgView *view, uint32_t slice) {
    std::vector<uint8_t> bytes;
    while (gemimg_view_state(view) == Reading)
        if (readInto(view, slice, bytes) == 0) break;
    return bytes;
}

// What every host shows of the file: the module's rows, decoded whole through the host
// library, turned into RGBA by the picture layer.
struct Expected {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    // The rows of gemimg's PNG of it, without filter bytes.
    std::vector<uint8_t> pngRows;
    picture::PngForm png;
    std::vector<picture::Rgb> palette;
};

Expected expectedPicture(const host::Module &module, const std::vector<uint8_t> &bytes) {
    testhost::DecodeOptions options;
    options.everyPlaneAnswer = 1; // as every host asks
    const testhost::DecodedImage decoded = testhost::decodeAll(module, bytes, options);
    const std::span<const uint8_t> start(bytes.data(),
                                         std::min(bytes.size(), picture::kHeaderLookBytes));
    const picture::HeaderCheck check = picture::checkHeader(start, bytes.size());
    const picture::FilePalette palette = picture::readFilePalette(*check.header, start);
    std::vector<picture::Rgb> colours;
    for (const testhost::PaletteColor &c : decoded.palette)
        colours.push_back({static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green),
                           static_cast<uint8_t>(c.blue)});
    picture::PictureSources sources;
    sources.header = &decoded.header;
    sources.rowBytes = picture::rowBytesFor(decoded.header);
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
    Expected expected;
    expected.width = picture.width;
    expected.height = picture.height;
    expected.png = picture::pngFormOf(picture);
    expected.palette = picture.palette;
    std::vector<uint8_t> row(std::size_t{4} * picture.width);
    std::vector<uint8_t> pngRow(expected.png.rowBytes);
    for (const std::vector<uint8_t> &delivered : decoded.rows) {
        pixels.toRgba(delivered.data(), row.data());
        expected.rgba.insert(expected.rgba.end(), row.begin(), row.end());
        if (expected.png.rowPixels == picture::PngRowPixels::Rgb)
            pixels.toRgb(delivered.data(), pngRow.data());
        else
            pixels.toPacked(delivered.data(), pngRow.data());
        expected.pngRows.insert(expected.pngRows.end(), pngRow.begin(), pngRow.end());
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
            const std::vector<uint8_t> rgba = readAll(view.get(), slice);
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
        readInto(viewA.get(), 3, rgbaA);
        readInto(viewB.get(), 2, rgbaB);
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
            const std::vector<uint8_t> rgba = readAll(view.get(), slice);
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

// Saved, a picture is the PNG gemimg writes: the form the picture layer chooses and every row the
// module delivers in it, a cut file's made-up rows included.
TEST_F(EntryLayer, PngRowsAreTheRowsOfGemimgsPng) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    for (const auto &file : pictureFiles())
        inputs.emplace_back(file.filename().string(), readFile(file));
    const std::vector<uint8_t> ten = numberedRows(10);
    inputs.emplace_back("cut in row 7", std::vector<uint8_t>(ten.begin(), ten.begin() + 16 + 26));
    for (const auto &[name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const Expected expected = expectedPicture(module(), bytes);
        const View view = openView(bytes, GEMIMG_ROWS_PNG);
        ASSERT_EQ(gemimg_view_state(view.get()), Reading) << describe(view.get());
        EXPECT_EQ(gemimg_view_row_bytes(view.get()), expected.png.rowBytes);
        const std::vector<uint8_t> rows = readAll(view.get(), 5);
        EXPECT_EQ(rows.size(), expected.png.rowBytes * expected.height);
        EXPECT_TRUE(rows == expected.pngRows);
        const std::string form =
            "\"png\":{\"colourType\":" + std::to_string(static_cast<int>(expected.png.colourType)) +
            ",\"bitDepth\":" + std::to_string(expected.png.bitDepth) +
            ",\"rowBytes\":" + std::to_string(expected.png.rowBytes) +
            ",\"paletteEntries\":" + std::to_string(expected.png.palette.size()) + ",";
        EXPECT_NE(describe(view.get()).find(form), std::string::npos) << describe(view.get());
        EXPECT_EQ(gemimg_view_png_pixels(view.get()), nullptr) << "they are the view's pixels";
    }
}

std::vector<uint8_t> rgbBytes(const std::vector<picture::Rgb> &colours) {
    std::vector<uint8_t> bytes;
    for (const picture::Rgb &c : colours)
        bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    return bytes;
}

// Shown, a picture's rows come in the PNG form too, so that the page saves it without reading
// it again, and its palette comes as bytes: the PNG's PLTE entries are its first ones.
TEST_F(EntryLayer, RgbaRowsComeWithTheRowsOfGemimgsPngAndThePaletteAsBytes) {
    for (const auto &file : pictureFiles()) {
        const std::vector<uint8_t> bytes = readFile(file);
        const Expected expected = expectedPicture(module(), bytes);
        SCOPED_TRACE(file.filename().string());
        const View view = openView(bytes);
        ASSERT_EQ(gemimg_view_state(view.get()), Reading) << describe(view.get());
        std::vector<uint8_t> pngRows;
        while (gemimg_view_state(view.get()) == Reading) {
            const uint32_t got = gemimg_view_read(view.get(), 5);
            if (got == 0) break;
            const uint8_t *rows = gemimg_view_png_pixels(view.get());
            ASSERT_NE(rows, nullptr);
            pngRows.insert(pngRows.end(), rows, rows + got * expected.png.rowBytes);
        }
        EXPECT_TRUE(pngRows == expected.pngRows);

        const std::string description = describe(view.get());
        const std::vector<uint8_t> palette = rgbBytes(expected.palette);
        EXPECT_NE(
            description.find("\"paletteEntries\":" + std::to_string(expected.palette.size()) + ","),
            std::string::npos)
            << description;
        const uint8_t *given = gemimg_view_palette(view.get());
        if (palette.empty()) {
            EXPECT_EQ(given, nullptr);
        } else {
            ASSERT_NE(given, nullptr);
            EXPECT_TRUE(std::equal(palette.begin(), palette.end(), given));
        }
        const std::vector<uint8_t> plte = rgbBytes(expected.png.palette);
        EXPECT_TRUE(plte.empty() || std::equal(plte.begin(), plte.end(), palette.begin()));
    }
}

// The page keeps at most 64 MiB of PNG rows of a picture it shows; a larger one it reads once
// more to save, and is given no PNG rows. Nor are thumbnails.
TEST_F(EntryLayer, PngRowsComeBesideTheRgbaOnesUpToWhatThePageKeeps) {
    struct Case {
        const char *name;
        uint16_t height; // of 16384 pixels a row, 2048 bytes of PNG row each
        int32_t form;
        bool given;
    };
    const Case cases[] = {
        {"64 MiB shown", 32768, GEMIMG_ROWS_RGBA, true},
        {"a row more", 32769, GEMIMG_ROWS_RGBA, false},
        {"a thumbnail", 16, GEMIMG_ROWS_REDUCED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first row alone: the rest of the header's rows are past the file's end.
        GemImage image;
        image.header = headerFor(Layout::Mono, 16384, c.height, 1);
        image.rows.push_back(byteRow(std::vector<uint8_t>(2048, 0x5A)));
        const View view = openView(encodeFile(image), c.form);
        ASSERT_EQ(gemimg_view_state(view.get()), Reading) << describe(view.get());
        if (c.form == GEMIMG_ROWS_REDUCED) {
            ASSERT_EQ(gemimg_view_reduce_to(view.get(), 16, 16), 1);
        }
        ASSERT_GT(gemimg_view_read(view.get(), 1), 0u);
        EXPECT_EQ(gemimg_view_png_pixels(view.get()) != nullptr, c.given);
    }
}

// The reference for a reduced picture: each of its pixels is the rounded mean of the source
// pixels whose column and row fall on it (x * width / sourceWidth, likewise for rows).
std::vector<uint8_t> boxMeans(const Expected &source, uint32_t width, uint32_t height) {
    std::vector<uint64_t> sums(std::size_t{4} * width * height);
    std::vector<uint64_t> counts(std::size_t{width} * height);
    for (uint32_t y = 0; y < source.height; ++y) {
        for (uint32_t x = 0; x < source.width; ++x) {
            const std::size_t at = std::size_t{y * height / source.height} * width +
                                   uint64_t{x} * width / source.width;
            for (std::size_t c = 0; c < 4; ++c)
                sums[4 * at + c] += source.rgba[(std::size_t{y} * source.width + x) * 4 + c];
            ++counts[at];
        }
    }
    std::vector<uint8_t> means(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        means[i] = static_cast<uint8_t>((sums[i] + counts[i / 4] / 2) / counts[i / 4]);
    return means;
}

std::vector<uint8_t> reducedPixels(GemimgView *view, uint32_t width, uint32_t height) {
    const uint8_t *pixels = gemimg_view_pixels(view);
    return {pixels, pixels + std::size_t{4} * width * height};
}

TEST_F(EntryLayer, ReducedPictureIsTheMeanOfEachBoxOfPixels) {
    struct Size {
        uint32_t width, height;
    };
    for (const char *name : {"planar16.img", "mono.img", "rgb24.img"}) {
        const std::vector<uint8_t> bytes = readFile(std::string(GEMIMG_SAMPLES_DIR) + "/" + name);
        const Expected expected = expectedPicture(module(), bytes);
        // Uneven boxes, a single pixel, the picture's own size, and a size past it (kept).
        for (const Size size : {Size{7, 5}, Size{1, 1}, Size{expected.width, expected.height},
                                Size{expected.width + 9, 3 * expected.height}}) {
            const uint32_t width = std::min(size.width, expected.width);
            const uint32_t height = std::min(size.height, expected.height);
            SCOPED_TRACE(std::string(name) + " to " + std::to_string(width) + " x " +
                         std::to_string(height));
            const View view = openView(bytes, GEMIMG_ROWS_REDUCED);
            EXPECT_EQ(gemimg_view_read(view.get(), 10), 0u) << "no rows before the size is set";
            ASSERT_EQ(gemimg_view_reduce_to(view.get(), size.width, size.height), 1);
            EXPECT_EQ(gemimg_view_reduce_to(view.get(), 3, 3), 0) << "the size is set once";
            EXPECT_EQ(gemimg_view_row_bytes(view.get()), 4 * width);
            while (gemimg_view_state(view.get()) == Reading)
                ASSERT_GT(gemimg_view_read(view.get(), 3), 0u);
            EXPECT_EQ(gemimg_view_reduced_rows(view.get()), height);
            const std::vector<uint8_t> got = reducedPixels(view.get(), width, height);
            if (width == expected.width && height == expected.height)
                EXPECT_TRUE(got == expected.rgba);
            else
                EXPECT_TRUE(got == boxMeans(expected, width, height));
        }
    }
}

// Reduced, a cut file shows the rows its data holds and leaves the rest empty.
TEST_F(EntryLayer, ReducedPictureOfACutFileLacksTheRowsPastItsData) {
    const std::vector<uint8_t> whole = numberedRows(5, 3);
    const Expected expected = expectedPicture(module(), whole);
    // Cut inside the last row, repeated by a scan-line run: the data is known to end in it only
    // after its passes, which have been read by then.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
    const View view = openView(cut, GEMIMG_ROWS_REDUCED);
    ASSERT_EQ(gemimg_view_reduce_to(view.get(), 16, expected.height), 1);
    while (gemimg_view_state(view.get()) == Reading)
        if (gemimg_view_read(view.get(), 1) == 0) break;
    EXPECT_EQ(gemimg_view_state(view.get()), DataRanOut);
    const std::size_t kept = std::size_t{4} * 16 * 4;
    const std::vector<uint8_t> got = reducedPixels(view.get(), 16, expected.height);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + kept, expected.rgba.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + kept, got.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(gemimg_view_reduced_rows(view.get()), 4u);
}

TEST_F(EntryLayer, ReadingNoRowsReadsNone) {
    const std::vector<uint8_t> bytes = numberedRows(4);
    const Expected expected = expectedPicture(module(), bytes);
    const View view = openView(bytes);
    EXPECT_EQ(gemimg_view_read(view.get(), 0), 0u);
    EXPECT_NE(describe(view.get()).find("\"rowsRead\":0,"), std::string::npos);
    std::vector<uint8_t> first;
    ASSERT_EQ(readInto(view.get(), 1, first), 1u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.rgba.begin()));
}

// No view is made for more than the page reads, so nothing grows the memory for it.
TEST_F(EntryLayer, ViewsAreRefusedForFilesPastTheLimitAndUnknownForms) {
    struct Case {
        const char *name;
        double size;
        int32_t form;
    };
    const double limit = 256.0 * 1024 * 1024;
    const Case cases[] = {
        {"2 GiB", double(0x7FFFFFFF), GEMIMG_ROWS_RGBA},
        {"one byte past the limit", limit + 1, GEMIMG_ROWS_PNG},
        {"negative", -1, GEMIMG_ROWS_RGBA},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), GEMIMG_ROWS_RGBA},
        {"a form past the last", 16, GEMIMG_ROWS_REDUCED + 1},
        {"a negative form", 16, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gemimg_view_new(c.size, c.form), nullptr) << c.name;
    }
    View fine(gemimg_view_new(16, GEMIMG_ROWS_REDUCED));
    EXPECT_NE(fine, nullptr);
}

std::string probe(const std::vector<uint8_t> &start, double fileSize) {
    const std::size_t length = std::min<std::size_t>(start.size(), gemimg_probe_size());
    std::memcpy(gemimg_probe_bytes(), start.data(), length);
    return gemimg_probe(static_cast<uint32_t>(length), fileSize);
}

std::vector<uint8_t> headerOf(std::vector<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// A file's first bytes tell the page what it may not read: no GEM raster image, a file past
// the file limit, a picture past the pixel limit.
TEST_F(EntryLayer, FirstBytesSayWhetherThePageTakesTheFileOn) {
    struct Case {
        const char *name;
        std::vector<uint8_t> start;
        double fileSize;
        const char *state;
        const char *message;
    };
    const Case cases[] = {
        {"a text",
         {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'},
         16,
         "refused",
         "not a GEM raster image: its version word is"},
        {"too short", {0, 1, 0, 8}, 4, "refused", "not a GEM raster image: it is 4 bytes long"},
        {"a file of 300 MiB", headerOf({1, 8, 1, 2, 85, 85, 640, 400}), 300.0 * (1 << 20),
         "too-large",
         "too large for this page: it is 300 MiB long, and the page reads files of "
         "up to 256 MiB"},
        {"65535 x 65535 pixels", headerOf({1, 8, 1, 2, 85, 85, 65535, 65535}), 1 << 20, "too-large",
         "too large for this page: its 65535 × 65535 pixels would take 16384 MiB"},
        {"16384 x 16384 pixels", headerOf({1, 8, 1, 2, 85, 85, 16384, 16384}), 1 << 20, "fits", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = probe(c.start, c.fileSize);
        EXPECT_NE(text.find(std::string("\"state\":\"") + c.state + "\""), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("\"message\":\"") + c.message), std::string::npos) << text;
        EXPECT_NE(text.find("\"limits\":{\"fileBytes\":268435456,\"pixels\":268435456}"),
                  std::string::npos)
            << text;
    }
    // What the header says of the picture to come.
    const std::string tiger = probe(headerOf({1, 8, 1, 2, 169, 372, 384, 152}), 6671);
    EXPECT_NE(tiger.find("\"pixelShape\":\"stretched\""), std::string::npos) << tiger;
    EXPECT_NE(tiger.find("\"kind\":\"monochrome\""), std::string::npos) << tiger;
    const std::string colour = probe(headerOf({1, 8, 4, 2, 85, 85, 16, 16}), 4096);
    EXPECT_NE(colour.find("\"kind\":\"colour\""), std::string::npos) << colour;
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
