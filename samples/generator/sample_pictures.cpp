#include "sample_pictures.h"

#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace gemimg::samples {
namespace {

using testsupport::CodedRow;
using testsupport::GemHeader;
using testsupport::Layout;

// 254 micrometre pixels: 100 dots per inch.
constexpr uint16_t kPixelMicrons = 254;

GemHeader sampleHeader(Layout layout, uint32_t width, uint32_t height, uint16_t planes) {
    GemHeader header = testsupport::headerFor(layout, static_cast<uint16_t>(width),
                                              static_cast<uint16_t>(height), planes);
    header.pixelWidthMicrons = kPixelMicrons;
    header.pixelHeightMicrons = kPixelMicrons;
    return header;
}

std::vector<uint8_t> valuesOf(const Canvas &canvas) {
    std::vector<uint8_t> values;
    for (uint32_t y = 0; y < canvas.height(); ++y)
        for (uint32_t x = 0; x < canvas.width(); ++x)
            values.push_back(static_cast<uint8_t>(canvas.at(x, y)));
    return values;
}

// White paper, black ink: a title, a target, a checked square, strokes and a dithered ramp.
Sample monoSample() {
    constexpr uint32_t kWhite = 1;
    constexpr uint32_t kBlack = 0;
    Canvas c(150, 96, kWhite);
    c.frameRect(0, 0, 150, 96, kBlack);
    c.text(8, 8, "GEM IMG", 2, kBlack);
    c.fillDisc(122, 30, 20, kBlack);
    c.fillDisc(122, 30, 14, kWhite);
    c.fillDisc(122, 30, 8, kBlack);
    c.fillDisc(122, 30, 3, kWhite);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            if (((x / 4) + (y / 4)) % 2 == 0) c.set(8 + x, 32 + y, kBlack);
    c.line(48, 56, 64, 32, 2, kBlack);
    c.line(64, 32, 80, 56, 2, kBlack);
    c.line(80, 56, 96, 32, 2, kBlack);
    // Ordered dithering turns a left-to-right ramp from black to white into dots.
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 64; y < 88; ++y)
        for (int x = 8; x < 142; ++x)
            if ((x - 8) * 16 / 134 <= kBayer[y % 4][x % 4]) c.set(x, y, kBlack);

    Sample s;
    s.fileName = "mono.img";
    s.description = "monochrome, 150 x 96 (not a multiple of 8 wide): a title, a target, a "
                    "checked square, zigzag strokes and a dithered ramp";
    s.kind = SampleKind::Mono;
    s.width = c.width();
    s.height = c.height();
    s.pixels = valuesOf(c);
    s.image.header = sampleHeader(Layout::Mono, s.width, s.height, 1);
    const uint32_t rowBytes = testsupport::rowBytesOf(s.image.header);
    std::vector<CodedRow> rows;
    for (uint32_t y = 0; y < s.height; ++y) {
        // A file bit 1 is black ink; the module delivers it complemented, as 0. The bits after
        // the last pixel are ink too, so that a writer that copies them shows it.
        std::vector<uint8_t> file(rowBytes, 0xFF);
        for (uint32_t x = 0; x < s.width; ++x)
            if (c.at(x, y) == kWhite) file[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        rows.push_back(testsupport::byteRow(std::move(file)));
    }
    s.image.rows = testsupport::withScanLineRuns(rows);
    s.encoding.strategy = testsupport::Strategy::PatternRuns;
    return s;
}

// Indexes of the 4-plane palette by name.
enum Planar : uint32_t {
    Navy = 3,
    Grey = 8,
    Cyan = 9,
    Magenta = 10,
    Blue = 11,
    Yellow = 12,
    Lime = 13,
    Red = 14,
    White = 15,
    Black = 0,
};

// The coded rows of one planar scan line whose delivered indexes are the canvas row; with 8
// planes, planes 5 to 8 hold `hidden`, which the module drops.
std::vector<CodedRow> planarLine(const GemHeader &header, const Canvas &c, uint32_t y,
                                 const Canvas *hidden) {
    std::vector<uint8_t> fileValues;
    for (uint32_t x = 0; x < c.width(); ++x) {
        // The module delivers each plane bit complemented.
        uint32_t value = c.at(x, y) ^ 0x0F;
        if (hidden != nullptr) value |= (hidden->at(x, y) & 0x0F) << 4;
        fileValues.push_back(static_cast<uint8_t>(value));
    }
    return testsupport::planarScanLine(header, fileValues);
}

// The 16 colours in a strip, then a landscape: a red sun in a yellow ring, a green hill, a blue
// house on grey ground.
Sample planar16Sample() {
    Canvas c(100, 64, White);
    for (int i = 0; i < 16; ++i)
        c.fillRect(2 + 6 * i, 2, 6, 10, static_cast<uint32_t>(i));
    c.frameRect(1, 1, 98, 12, Black);
    c.text(4, 18, "GEM", 2, Navy);
    c.fillRing(70, 30, 12, 16, Yellow);
    c.fillDisc(70, 30, 11, Red);
    c.fillTriangle(8, 58, 32, 36, 56, 58, Lime);
    c.fillRect(74, 46, 20, 12, Blue);
    c.fillTriangle(72, 46, 84, 38, 96, 46, Magenta);
    c.fillRect(0, 58, 100, 6, Grey);

    Sample s;
    s.fileName = "planar16.img";
    s.description = "4 planes, 16 colours, 100 x 64: the palette in a strip above a sun, a "
                    "hill and a house";
    s.kind = SampleKind::Palette4;
    s.width = c.width();
    s.height = c.height();
    s.pixels = valuesOf(c);
    s.image.header = sampleHeader(Layout::Planar16, s.width, s.height, 4);
    std::vector<CodedRow> rows;
    for (uint32_t y = 0; y < s.height; ++y)
        for (CodedRow &row : planarLine(s.image.header, c, y, nullptr))
            rows.push_back(std::move(row));
    s.image.rows = testsupport::withScanLineRuns(rows);
    return s;
}

// A rainbow over the sea. Planes 5 to 8 hold vertical stripes that the module drops.
Sample planar8Sample() {
    Canvas c(90, 48, White);
    const uint32_t bands[] = {Red, Yellow, Lime, Cyan, Blue, Magenta};
    for (int i = 0; i < 6; ++i)
        c.fillRing(45, 50, 36 - 4 * (i + 1), 36 - 4 * i, bands[i]);
    c.fillRect(0, 40, 90, 8, Navy);
    c.text(2, 2, "8 PLANES", 1, Black);
    Canvas hidden(90, 48, 0);
    hidden.paint([](uint32_t x, uint32_t) { return (x / 6) % 16; });

    Sample s;
    s.fileName = "planar8.img";
    s.description = "8 planes, 90 x 48: a rainbow over the sea in planes 1 to 4; planes 5 to 8 "
                    "hold stripes the module drops";
    s.kind = SampleKind::Palette4;
    s.width = c.width();
    s.height = c.height();
    s.pixels = valuesOf(c);
    s.image.header = sampleHeader(Layout::Planar16, s.width, s.height, 8);
    for (uint32_t y = 0; y < s.height; ++y)
        for (CodedRow &row : planarLine(s.image.header, c, y, &hidden))
            s.image.rows.push_back(std::move(row));
    return s;
}

// Rings in the 16 colours of the 8-bit palette around a white centre, above a strip of all 16.
Sample indexed8Sample() {
    Canvas c(100, 60, 15);
    for (int k = 0; k < 12; ++k)
        c.fillRing(50, 25, 24 - 2 * (k + 1), 24 - 2 * k, static_cast<uint32_t>(1 + k % 14));
    c.text(2, 2, "8 BIT", 1, 0);
    for (int i = 0; i < 16; ++i)
        c.fillRect(2 + 6 * i, 52, 6, 6, static_cast<uint32_t>(i));

    Sample s;
    s.fileName = "indexed8.img";
    s.description = "8-bit indexed (9-word header, odd mode word), 8 planes, 100 x 60: rings "
                    "and a strip in the 16 colours; every second row of the file is a black "
                    "filler row the module drops";
    s.kind = SampleKind::Palette8;
    s.width = c.width();
    s.height = c.height();
    s.pixels = valuesOf(c);
    s.image.header = sampleHeader(Layout::Indexed8, s.width, s.height, 8);
    const uint32_t rowBytes = testsupport::rowBytesOf(s.image.header);
    for (uint32_t y = 0; y < s.height; ++y) {
        // One byte per pixel, complemented; the row's extra byte (the width is not a multiple
        // of 8) is index 9, outside the picture.
        std::vector<uint8_t> file(rowBytes, static_cast<uint8_t>(~9u));
        for (uint32_t x = 0; x < s.width; ++x)
            file[x] = static_cast<uint8_t>(~c.at(x, y));
        s.image.rows.push_back(testsupport::byteRow(std::move(file)));
        s.image.rows.push_back(testsupport::byteRow(std::vector<uint8_t>(rowBytes, 0xFF)));
    }
    return s;
}

uint32_t packed(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// Hue from left to right and light from top to bottom, with a white ring and letters.
Sample rgb24Sample() {
    Canvas c(75, 50, 0);
    c.paint([](uint32_t x, uint32_t y) {
        const double hue = 6.0 * x / 75.0;
        const double light = 1.0 - 0.75 * y / 49.0;
        const auto channel = [&](double offset) {
            const double d = std::fabs(std::fmod(hue + offset, 6.0) - 3.0);
            const double level = std::clamp(d - 1.0, 0.0, 1.0);
            return static_cast<uint8_t>(std::lround(255.0 * level * light));
        };
        return packed(channel(0.0), channel(4.0), channel(2.0));
    });
    c.fillRing(56, 30, 10, 13, packed(255, 255, 255));
    c.text(4, 4, "RGB", 2, packed(255, 255, 255));

    Sample s;
    s.fileName = "rgb24.img";
    s.description = "24-bit RGB (9-word header, even mode word), 75 x 50: a hue and light "
                    "gradient with a white ring and letters";
    s.kind = SampleKind::Rgb;
    s.width = c.width();
    s.height = c.height();
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t v = c.at(x, y);
            s.pixels.insert(s.pixels.end(),
                            {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v)});
        }
    s.image.header = sampleHeader(Layout::Rgb24, s.width, s.height, 24);
    const uint32_t rowBytes = testsupport::rowBytesOf(s.image.header);
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> file(rowBytes, 0x00);
        for (uint32_t i = 0; i < 3 * s.width; ++i)
            file[i] = static_cast<uint8_t>(~s.pixels[3 * y * s.width + i]);
        s.image.rows.push_back(testsupport::byteRow(std::move(file)));
    }
    s.image.rows = testsupport::withScanLineRuns(s.image.rows);
    return s;
}

} // namespace

std::vector<Sample> allSamples() {
    return {monoSample(), planar16Sample(), planar8Sample(), indexed8Sample(), rgb24Sample()};
}

std::vector<uint8_t> sampleFileBytes(const Sample &sample) {
    return testsupport::encodeFile(sample.image, sample.encoding);
}

std::string samplesReadme(const std::vector<Sample> &samples) {
    std::string text =
        "# Samples\n"
        "\n"
        "Small GEM raster files, one of each image type the module decodes, drawn and coded by\n"
        "the project's own writer. `generator/` makes them; after changing it, run\n"
        "`cmake --build build --target gemimg_update_samples` to write them (and this file)\n"
        "again. `build/gemimg convert samples/mono.img mono.png` shows one.\n"
        "\n"
        "| file | what it holds |\n"
        "|---|---|\n";
    for (const Sample &s : samples)
        text += "| `" + s.fileName + "` | " + s.description + " |\n";
    return text;
}

} // namespace gemimg::samples
