// Fixtures from the writer, decoded by the module through the host library, against the
// reference model: a fault in any of the three shows as a difference.
#include "support/gem_writer.h"
#include "support/module_test.h"

#include <gemimg/testhost/decode.h>

#include <string>

namespace {

namespace ts = gemimg::testsupport;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DecodedImage;
using ts::Layout;
using ts::Strategy;

// One combination of picture shape and encoder strategy; describe() turns all five fields into the
// test's name.
struct RoundTripCase {
    Layout layout;
    uint16_t planes;
    uint16_t width;
    uint16_t patternLength;
    Strategy strategy;
};

// Both tables are indexed by the enumerators' numeric values, so their order must follow Layout
// and Strategy. The result serves as a GoogleTest parameter name, which must be unique and may
// hold only letters, digits and underscores: the first case below becomes MonoP1W13K2Greedy.
std::string describe(const RoundTripCase &c) {
    static const char *layouts[] = {"Mono", "Planar16", "Indexed8", "Rgb24"};
    static const char *strategies[] = {"Greedy", "BitStrings", "Patterns", "Mixed"};
    return std::string(layouts[static_cast<int>(c.layout)]) + "P" + std::to_string(c.planes) + "W" +
           std::to_string(c.width) + "K" + std::to_string(c.patternLength) +
           strategies[static_cast<int>(c.strategy)];
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case by name in
// failure messages, not as raw bytes.
void PrintTo(const RoundTripCase &c, std::ostream *out) {
    *out << describe(c);
}

class RoundTrip : public ModuleTest, public testing::WithParamInterface<RoundTripCase> {
  protected:
    // Random rows; with scanLineRuns, identical neighbours merged into scan-line runs.
    ts::GemImage image(bool scanLineRuns) const {
        const RoundTripCase &c = GetParam();
        ts::GemImage image{ts::headerFor(c.layout, c.width, 30, c.planes), {}};
        image.header.patternLength = c.patternLength;
        // The plane count decides here, not the layout: Planar16 and Indexed8 with 8 planes both
        // get 60 coded rows, though headerFor was given 30, while Indexed8 with 4 planes gets 30.
        const uint32_t codedRows = c.planes == 8 ? 60 : 30;
        image.rows = ts::randomRows(image.header, codedRows, c.width);
        if (scanLineRuns) image.rows = ts::withScanLineRuns(image.rows);
        return image;
    }
};

TEST_P(RoundTrip, DeliversTheReferenceRows) {
    const ts::GemImage img = image(true);
    const DecodedImage decoded =
        decodeAll(module(), ts::encodeFile(img, {GetParam().strategy, 11}));
    EXPECT_EQ(decoded.openStatus, VwOk);
    EXPECT_TRUE(decoded.done);
    EXPECT_EQ(decoded.header.imageType, ts::imageTypeOf(GetParam().layout));
    EXPECT_EQ(decoded.rows, ts::expectedRows(img));
}

// Without scan-line runs a host that pauses after every row sees the same image.
TEST_P(RoundTrip, PausingChangesNothingWithoutScanLineRuns) {
    const ts::GemImage img = image(false);
    const std::vector<uint8_t> file = ts::encodeFile(img, {GetParam().strategy, 5});
    const DecodedImage whole = decodeAll(module(), file);
    const DecodedImage paused = decodeAll(module(), file, {.pauseEvery = 1});
    // This equality and the differing readCalls expected below can hold together only because
    // comparing two DecodedImage values leaves readCalls out.
    EXPECT_EQ(whole, paused) << gemimg::testhost::describeDifferences(whole, paused);
    // Shows that the pauses really took place; without them the comparison above would prove
    // nothing.
    EXPECT_GT(paused.readCalls, whole.readCalls);
}

// Several widths do not fill whole bytes at one bit per pixel: 13 pixels take 2 bytes with 3 bits
// spare, 531 take 67 bytes with 5 spare. With a pattern length of 3, those 67 bytes are 22
// patterns and one byte over.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RoundTrip,
    testing::Values(RoundTripCase{Layout::Mono, 1, 13, 2, Strategy::Greedy},
                    RoundTripCase{Layout::Mono, 1, 640, 1, Strategy::PatternRuns},
                    RoundTripCase{Layout::Mono, 1, 531, 3, Strategy::Mixed},
                    RoundTripCase{Layout::Mono, 1, 64, 2, Strategy::BitStringsOnly},
                    RoundTripCase{Layout::Planar16, 4, 10, 2, Strategy::Greedy},
                    RoundTripCase{Layout::Planar16, 4, 325, 2, Strategy::Mixed},
                    RoundTripCase{Layout::Planar16, 8, 37, 1, Strategy::PatternRuns},
                    RoundTripCase{Layout::Indexed8, 8, 100, 2, Strategy::Mixed},
                    RoundTripCase{Layout::Indexed8, 4, 96, 4, Strategy::Greedy},
                    RoundTripCase{Layout::Rgb24, 24, 60, 3, Strategy::PatternRuns},
                    RoundTripCase{Layout::Rgb24, 24, 10, 3, Strategy::Mixed}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return describe(info.param); });

} // namespace
