// Monochrome images encoded by netpbm's pbmtogem, an encoder nobody here wrote, and decoded by
// the module: every pixel comes back as it went in, at widths from 1 to 1000 (multiples of 8 and
// not) and heights up to 3000.
#include "netpbm_test.h"
#include "our_decoders.h"
#include "pixels.h"
#include "pnm.h"
#include "programs.h"

#include <array>
#include <string>
#include <vector>

namespace {

using namespace gemimg::peer;

// nameOf() indexes its table by these values, so the order here and the order of the names must
// change together.
enum class Source { Text, Noise, SparseNoise, DenseNoise, White, Black, Checks, Columns, Bands };

struct RoundTripCase {
    Source source;
    uint32_t width;
    uint32_t height;
};

std::string nameOf(Source source) {
    static const std::array<const char *, 9> names{"Text",       "Noise",   "SparseNoise",
                                                   "DenseNoise", "White",   "Black",
                                                   "Checks",     "Columns", "Bands"};
    return names[static_cast<std::size_t>(source)];
}

// Used as the test name suffix, which GoogleTest wants unique and free of punctuation, hence
// letters and digits alone: Text at 999 by 700 gives "TextW999H700".
std::string describe(const RoundTripCase &c) {
    return nameOf(c.source) + "W" + std::to_string(c.width) + "H" + std::to_string(c.height);
}

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const RoundTripCase &c, std::ostream *out) {
    *out << describe(c);
}

// A failing program throws, which GoogleTest reports as a failure of the running test, with the
// first line of the program's standard error.
std::vector<uint8_t> run(const std::vector<std::string> &argv,
                         std::span<const uint8_t> input = {}) {
    const ProgramRun result = runProgram(argv, input);
    if (!result.succeeded()) throw std::runtime_error(result.describe(argv[0]));
    return result.output;
}

// Stripes the netpbm generators do not make: columns of a few pixels (so runs start at every bit
// position of a byte) and bands of rows (so pbmtogem can repeat scan lines).
std::vector<uint8_t> stripes(const RoundTripCase &c) {
    // Columns are 3 black then 3 white pixels, so the first two bytes of a wide row are 0xE3 and
    // 0x8E. Bands are 5 black rows, then 10 white ones.
    const uint32_t rowBytes = pbmRowBytes(c.width);
    std::vector<uint8_t> raster(std::size_t{rowBytes} * c.height, 0);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const bool black = c.source == Source::Columns ? (x / 3) % 2 == 0 : (y / 5) % 3 == 0;
            // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Padding bits are not
            // reached and stay 0.
            if (black) raster[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return pbmFile(c.width, c.height, raster);
}

std::vector<uint8_t> sourceImage(const RoundTripCase &c) {
    const std::string w = std::to_string(c.width);
    const std::string h = std::to_string(c.height);
    // A seed made from the size gives a case the same noise on every run, so a failure can be
    // repeated. The heights used stay below 7919, so two sizes do not share a seed: 8 by 64 gives
    // 63416.
    const std::string seed = "-randomseed=" + std::to_string(c.width * 7919 + c.height);
    switch (c.source) {
    case Source::Text:
        // The inner run draws one small bitmap of the text; pnmtile reads it from standard input
        // and repeats it to fill w by h.
        return run({"pnmtile", w, h}, run({"pbmtext", "The quick brown fox, 1234567890."}));
    case Source::Noise:
        return run({"pbmnoise", seed, w, h});
    case Source::SparseNoise:
        return run({"pbmnoise", "-ratio=1/16", seed, w, h});
    case Source::DenseNoise:
        return run({"pbmnoise", "-ratio=15/16", seed, w, h});
    case Source::White:
        return run({"pbmmake", "-white", w, h});
    case Source::Black:
        return run({"pbmmake", "-black", w, h});
    case Source::Checks:
        return run({"pbmmake", "-gray", w, h});
    case Source::Columns:
    case Source::Bands:
        return stripes(c);
    }
    // Each Source returns from the switch above; this gives the function a value on the path the
    // compiler still sees.
    return {};
}

// Gives 72 cases, two for each of the 35 widths and two large ones. It runs no program, so the
// list can be built where netpbm is absent and the tests then skip.
std::vector<RoundTripCase> cases() {
    const std::array<uint32_t, 35> widths{
        1,   2,   3,   5,   7,   8,   9,   12,  15,  16,  17,  24,  31,  32,  33,  63,  64,  65,
        100, 127, 128, 129, 200, 255, 256, 257, 333, 500, 511, 512, 513, 640, 777, 999, 1000};
    const std::array<uint32_t, 10> heights{1, 2, 7, 31, 64, 200, 480, 1000, 2000, 3000};
    const std::array<Source, 9> sources{Source::Text,       Source::Noise,   Source::SparseNoise,
                                        Source::DenseNoise, Source::White,   Source::Black,
                                        Source::Checks,     Source::Columns, Source::Bands};
    std::vector<RoundTripCase> out;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // Text at every width; the other sources in turn, with heights spread over the range
        // (the tallest kept to the narrower images, for speed).
        const uint32_t height = heights[(i * 3) % heights.size()];
        // Width 999 draws 3000 here and is cut to 700.
        out.push_back({Source::Text, widths[i], widths[i] > 500 && height > 1000 ? 700 : height});
        // Index 0 is Text, already added above, so the turn runs over entries 1 to 8: i = 7 gives
        // Bands and i = 8 is back at Noise.
        const Source other = sources[1 + i % (sources.size() - 1)];
        out.push_back({other, widths[i], heights[(i * 7 + 4) % heights.size()]});
    }
    // Added by hand because the walk above pairs width 1000 with a height of 7 in both its cases.
    out.push_back({Source::Text, 1000, 3000});
    out.push_back({Source::Noise, 1000, 2000});
    return out;
}

class PbmtogemRoundTrip : public NetpbmTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(PbmtogemRoundTrip, DecodesToTheImageThatWentIn) {
    const RoundTripCase &c = GetParam();
    const PnmImage source = parsePnm(sourceImage(c));
    ASSERT_EQ(source.kind, '4');
    ASSERT_EQ(source.width, c.width);
    ASSERT_EQ(source.height, c.height);
    // Padding bits carry no pixels and may differ between programs, so they are cleared on both
    // sides before comparing.
    const std::vector<uint8_t> expected = withoutPadding(c.width, source.raster);
    // The encoder's input is rebuilt from the same parsed raster that gives the expected pixels,
    // so both start from the same bytes.
    const std::vector<uint8_t> gem = run({"pbmtogem"}, pbmFile(c.width, c.height, source.raster));

    const gemimg::testhost::DecodedImage decoded = decodeWithModule(module(), gem);
    ASSERT_EQ(decoded.openStatus, VwOk);
    EXPECT_TRUE(decoded.done);
    EXPECT_EQ(decoded.header.imageType, uint32_t{TypeMono});
    EXPECT_EQ(decoded.header.width, c.width);
    // Fatal, unlike the checks before it, so that the pixel comparison below runs on a full set of
    // rows.
    ASSERT_EQ(decoded.rows.size(), c.height);
    EXPECT_EQ(firstDifferentRow(pbmRasterOf(decoded), expected, pbmRowBytes(c.width)), -1);

    // The command gets the same GEM bytes as the module did; a build without it still makes the
    // checks above.
    if (const auto command = gemimgCommand()) {
        const PnmImage converted = convertWithGemimgToPnm(*command, gem, "pbm");
        EXPECT_EQ(converted.kind, '4');
        EXPECT_EQ(converted.width, c.width);
        EXPECT_EQ(converted.height, c.height);
        EXPECT_EQ(firstDifferentRow(withoutPadding(c.width, converted.raster), expected,
                                    pbmRowBytes(c.width)),
                  -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PbmtogemRoundTrip, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<RoundTripCase> &info) {
                             return describe(info.param);
                         });

} // namespace
