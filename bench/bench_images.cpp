#include "bench_images.h"

#include "support/gem_writer.h"

#include <algorithm>
#include <array>
#include <random>
#include <span>

namespace gemimg::bench {
namespace {

using testsupport::CodedRow;
using testsupport::EncodeOptions;
using testsupport::GemHeader;
using testsupport::GemImage;
using testsupport::Layout;
using testsupport::Strategy;

// A page of A4 at 600 dots per inch, with the margins of a printed page.
constexpr uint16_t kPageWidth = 4960;
constexpr uint16_t kPageHeight = 7016;
constexpr uint32_t kSideMargin = 320;
constexpr uint32_t kTopMargin = 400;

using PixelRows = std::vector<std::vector<uint8_t>>;

void setPixel(std::vector<uint8_t> &row, uint32_t x) {
    row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

BenchImage encoded(const GemImage &image, Strategy strategy) {
    return {testsupport::encodeFile(image, EncodeOptions{strategy}),
            testsupport::rowBytesOf(image.header), image.header.height};
}

BenchImage encodedRows(const GemHeader &header, const PixelRows &rows, Strategy strategy,
                       bool scanLineRuns) {
    std::vector<CodedRow> coded;
    coded.reserve(rows.size());
    for (const auto &row : rows)
        coded.push_back(testsupport::byteRow(row));
    if (scanLineRuns) coded = testsupport::withScanLineRuns(coded);
    return encoded(GemImage{header, std::move(coded)}, strategy);
}

// A made-up font of 5 x 7 cells drawn 4 pixels to the cell, set in words across the page in
// lines and paragraphs, as a scanned page of text looks.
BenchImage monoText() {
    constexpr uint32_t kScale = 4;
    constexpr uint32_t kAdvance = 6 * kScale;
    constexpr uint32_t kLinePitch = 11 * kScale;
    std::mt19937 random(7);
    std::array<std::array<uint8_t, 7>, 64> font{};
    for (auto &glyph : font)
        for (auto &cells : glyph)
            cells = static_cast<uint8_t>(random() % 32);

    const GemHeader header = testsupport::headerFor(Layout::Mono, kPageWidth, kPageHeight, 1);
    PixelRows rows(kPageHeight, std::vector<uint8_t>(testsupport::rowBytesOf(header)));
    uint32_t lineInParagraph = 0;
    for (uint32_t top = kTopMargin; top + kLinePitch < kPageHeight - kTopMargin;
         top += kLinePitch) {
        if (++lineInParagraph == 14) { // a blank line between paragraphs
            lineInParagraph = 0;
            continue;
        }
        const uint32_t lineEnd = kPageWidth - kSideMargin - (lineInParagraph == 13 ? 2000 : 0);
        uint32_t x = kSideMargin;
        for (;;) {
            const uint32_t letters = 2 + random() % 8;
            if (x + letters * kAdvance > lineEnd) break;
            for (uint32_t letter = 0; letter < letters; ++letter, x += kAdvance) {
                const auto &glyph = font[random() % font.size()];
                for (uint32_t y = 0; y < 7 * kScale; ++y)
                    for (uint32_t cx = 0; cx < 5 * kScale; ++cx)
                        if (glyph[y / kScale] & (0x10u >> (cx / kScale)))
                            setPixel(rows[top + y], x + cx);
            }
            x += kAdvance; // the space between words
        }
    }
    return encodedRows(header, rows, Strategy::Greedy, true);
}

// Random bits: every byte inside a bit string.
BenchImage monoNoise() {
    constexpr uint16_t kHeight = 5000;
    std::mt19937 random(11);
    const GemHeader header = testsupport::headerFor(Layout::Mono, kPageWidth, kHeight, 1);
    PixelRows rows(kHeight, std::vector<uint8_t>(testsupport::rowBytesOf(header)));
    for (auto &row : rows)
        for (auto &byte : row)
            byte = static_cast<uint8_t>(random());
    return encodedRows(header, rows, Strategy::BitStringsOnly, false);
}

// A blank form: a frame and ruled lines, the rest white. Solid runs, and scan-line runs for the
// rows that repeat.
BenchImage monoBlank() {
    const GemHeader header = testsupport::headerFor(Layout::Mono, kPageWidth, kPageHeight, 1);
    PixelRows rows(kPageHeight, std::vector<uint8_t>(testsupport::rowBytesOf(header)));
    const uint32_t left = kSideMargin;
    const uint32_t right = kPageWidth - kSideMargin;
    for (uint32_t y = kTopMargin; y < kPageHeight - kTopMargin; ++y) {
        const bool ruled = (y - kTopMargin) % 220 < 3;
        for (uint32_t x = left; x < right; ++x)
            if (ruled || x < left + 4 || x >= right - 4) setPixel(rows[y], x);
    }
    return encodedRows(header, rows, Strategy::Greedy, true);
}

// A colour chart: blocks of flat colour, every third block noise. Plane rows get long solid
// runs and bit strings. With 8 planes the upper four carry other values, and the decoder drops
// every second finished row.
BenchImage planar(uint16_t planes) {
    constexpr uint16_t kWidth = 2480;
    constexpr uint16_t kHeight = 3000;
    std::mt19937 random(planes);
    const GemHeader header = testsupport::headerFor(Layout::Planar16, kWidth, kHeight, planes);
    std::vector<CodedRow> rows;
    std::vector<uint8_t> pixels(kWidth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t bx = x / 155, by = y / 125;
            const uint32_t colour = (bx + 3 * by) % 16;
            const uint32_t value = (bx + by) % 3 == 0 ? random() % 16 : colour;
            pixels[x] = static_cast<uint8_t>(value | ((15 - colour) << 4));
        }
        for (auto &row : testsupport::planarScanLine(header, pixels))
            rows.push_back(std::move(row));
    }
    return encoded(GemImage{header, std::move(rows)}, Strategy::Greedy);
}

// Blocks of flat colour beside blocks of a noisy gradient, as a drawing with photographs in
// it: pattern runs of one pixel's bytes and bit strings.
PixelRows flatAndNoisy(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t seed) {
    std::mt19937 random(seed);
    PixelRows rows(height, std::vector<uint8_t>(width * bytesPerPixel));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < bytesPerPixel; ++c) {
                const uint32_t bx = x / 100, by = y / 100;
                const uint32_t flat = (bx * 37 + by * 91 + c * 53) % 256;
                const uint32_t noisy = ((x + y + 40 * c) / 8 + random() % 8) % 256;
                rows[y][x * bytesPerPixel + c] =
                    static_cast<uint8_t>((bx + by) % 2 == 0 ? flat : noisy);
            }
    return rows;
}

// Codes rows of pixels of patternLength bytes as an encoder that saves bytes would: a pattern
// run where a pixel repeats four times or more, bit strings between. (The writer's pattern
// strategy takes every repeat, even of two pixels, where a bit string would be shorter.)
BenchImage pixelRuns(const GemHeader &header, const PixelRows &rows) {
    constexpr uint32_t kShortestRun = 4;
    const uint32_t pixel = header.patternLength;
    testsupport::ItemWriter items;
    for (const auto &row : rows) {
        const std::span<const uint8_t> bytes(row);
        auto repeats = [&](std::size_t at) {
            uint32_t copies = 1;
            while (copies < 255 && at + (copies + 1) * pixel <= bytes.size() &&
                   std::equal(bytes.begin() + at, bytes.begin() + at + pixel,
                              bytes.begin() + at + copies * pixel))
                ++copies;
            return copies;
        };
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (at + pixel <= bytes.size() && repeats(at) >= kShortestRun) {
                const uint32_t copies = repeats(at);
                items.patternRun(static_cast<uint8_t>(copies), bytes.subspan(at, pixel));
                at += copies * pixel;
                continue;
            }
            std::size_t end = at;
            while (end < bytes.size() && end - at + pixel <= 255 &&
                   !(end + pixel <= bytes.size() && repeats(end) >= kShortestRun))
                end += pixel;
            end = std::min(end, bytes.size());
            items.bitString(bytes.subspan(at, end - at));
            at = end;
        }
    }
    std::vector<uint8_t> file = testsupport::headerBytes(header);
    const auto &data = items.bytes();
    file.insert(file.end(), data.begin(), data.end());
    return {std::move(file), testsupport::rowBytesOf(header), header.height};
}

// 8 planes in a 9-word header: as in every 8-plane file, every second decoded row is dropped,
// so the file holds twice the rows delivered.
BenchImage indexed8() {
    constexpr uint16_t kWidth = 2000;
    constexpr uint16_t kHeight = 1500;
    GemHeader header = testsupport::headerFor(Layout::Indexed8, kWidth, kHeight, 8);
    header.patternLength = 1;
    return pixelRuns(header, flatAndNoisy(kWidth, 2 * kHeight, 1, 8));
}

BenchImage rgb24() {
    constexpr uint16_t kWidth = 1200;
    constexpr uint16_t kHeight = 900;
    GemHeader header = testsupport::headerFor(Layout::Rgb24, kWidth, kHeight, 24);
    header.patternLength = 3;
    return pixelRuns(header, flatAndNoisy(kWidth, kHeight, 3, 24));
}

// A picture of 256 colours in 8 planes, read by a host that asks for every plane: blocks of
// flat colour, every third block noise, the chart's layout with every value of a byte.
BenchImage everyPlane8() {
    constexpr uint16_t kWidth = 2480;
    constexpr uint16_t kHeight = 3000;
    std::mt19937 random(256);
    const GemHeader header = testsupport::headerFor(Layout::Planar16, kWidth, kHeight, 8);
    std::vector<CodedRow> rows;
    std::vector<uint32_t> pixels(kWidth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t bx = x / 155, by = y / 125;
            const uint32_t colour = (bx * 37 + by * 91) % 256;
            pixels[x] = (bx + by) % 3 == 0 ? random() % 256 : colour;
        }
        rows.push_back(testsupport::everyPlaneScanLine(header, pixels));
    }
    return {testsupport::encodeEveryPlaneFile(GemImage{header, std::move(rows)}),
            testsupport::everyPlaneRowBytesOf(header), kHeight, true};
}

// 24-bit chunky pixels behind an 11-word XIMG header, read by a host that asks for every
// plane: the 9-word case's pixels, coded the same way.
BenchImage everyPlaneRgb24() {
    constexpr uint16_t kWidth = 1200;
    constexpr uint16_t kHeight = 900;
    GemHeader header = testsupport::headerFor(Layout::Planar16, kWidth, kHeight, 24);
    header.patternLength = 3;
    header.headerWords = 11;
    header.fillerWords = {0x5849, 0x4D47, 0};
    BenchImage image = pixelRuns(header, flatAndNoisy(kWidth, kHeight, 3, 24));
    image.rowBytes = testsupport::everyPlaneRowBytesOf(header);
    image.everyPlane = true;
    return image;
}

// The widest 24-bit picture there is, in flat bands of colour that change every 512 rows: 768
// MiB of pixels coded in 5 MB of pattern runs, the kind of picture whose output the writers'
// compression, not the decoding, decides.
BenchImage rgb24Flat() {
    constexpr uint16_t kWidth = 65535;
    constexpr uint16_t kHeight = 4096;
    constexpr uint32_t kBand = 4096;
    GemHeader header = testsupport::headerFor(Layout::Rgb24, kWidth, kHeight, 24);
    header.patternLength = 3;
    testsupport::ItemWriter items;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; x += kBand) {
            const uint32_t shade = (x / kBand) * 13 + (y / 512) * 29;
            const uint8_t pixel[3] = {static_cast<uint8_t>(shade), static_cast<uint8_t>(shade * 3),
                                      static_cast<uint8_t>(255 - shade)};
            for (uint32_t left = std::min(kBand, kWidth - x); left > 0;) {
                const uint32_t copies = std::min(left, 255u);
                items.patternRun(static_cast<uint8_t>(copies), pixel);
                left -= copies;
            }
        }
        // A width that is not a multiple of 8 gives the row one byte more than its pixels.
        const uint8_t pad[1] = {0};
        for (uint32_t extra = testsupport::rowBytesOf(header) - 3u * kWidth; extra > 0; --extra)
            items.bitString(pad);
    }
    std::vector<uint8_t> file = testsupport::headerBytes(header);
    file.insert(file.end(), items.bytes().begin(), items.bytes().end());
    return {std::move(file), testsupport::rowBytesOf(header), header.height, false};
}

BenchImage planar4() {
    return planar(4);
}
BenchImage planar8() {
    return planar(8);
}

} // namespace

const std::vector<BenchCase> &benchCases() {
    static const std::vector<BenchCase> cases = {
        {"mono_text", "A4 page of text at 600 dpi, 4960 x 7016", monoText},
        {"mono_noise", "random bits in bit strings, 4960 x 5000", monoNoise},
        {"mono_blank", "ruled blank form, 4960 x 7016", monoBlank},
        {"planar4", "4-plane colour chart, 2480 x 3000", planar4},
        {"planar8", "8-plane colour chart, 2480 x 3000", planar8},
        {"indexed8", "8-bit flat and noisy blocks, 2000 x 1500", indexed8},
        {"rgb24", "24-bit flat and noisy blocks, 1200 x 900", rgb24},
        {"every_plane8", "256 colours in 8 planes, every plane asked for, 2480 x 3000",
         everyPlane8},
        {"every_plane_rgb24", "24-bit chunky pixels, every plane asked for, 1200 x 900",
         everyPlaneRgb24},
    };
    return cases;
}

const std::vector<BenchCase> &fileCases() {
    static const std::vector<BenchCase> cases = {
        {"rgb24_flat", "24-bit flat bands of colour, 65535 x 4096", rgb24Flat},
    };
    return cases;
}

} // namespace gemimg::bench
