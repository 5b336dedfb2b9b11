// The writer's monochrome and 4-plane files decoded by netpbm's gemtopnm, by the module and by the
// gemimg command: the same pixels. gemtopnm's colours are read back as plane values (see
// pixels.h) and compared with the module's nibbles, since the two palettes differ.
//
// gemtopnm refuses some files the module reads; those are listed at the end, each with the
// reason, and the test checks that gemtopnm still refuses them, so that a case it comes to
// accept moves into the comparison.
#include "agreement.h"
#include "netpbm_test.h"
#include "our_decoders.h"
#include "pixels.h"
#include "pnm.h"
#include "programs.h"
#include "support/gem_writer.h"

#include <string>
#include <vector>

namespace {

namespace ts = gemimg::testsupport;
using namespace gemimg::peer;
using gemimg::testhost::DecodedImage;
using ts::Layout;
using ts::Strategy;

ProgramRun gemtopnm(std::span<const uint8_t> gem) {
    // The result is handed back unjudged, because one suite needs the run to succeed and the other
    // needs it to fail.
    return runProgram({"gemtopnm", scratchFile(".img", gem)});
}

struct AgreementCase {
    Layout layout;
    uint16_t width;
    uint16_t height;
    uint16_t patternLength; // gemtopnm takes 1 to 8
    Strategy strategy;
    bool scanLineRuns;
    uint16_t extraHeaderWords; // words after the 8 of the header, which both decoders skip
};

// Builds the gtest name of a case, so it may hold only letters and digits and must differ for each
// case. The strategies array is indexed by the numeric value of Strategy and has to keep the
// enum's order. The 640 by 120 monochrome case with 9 extra words becomes
// MonoW640H120K2GreedyRepeatsHeader17.
std::string describe(const AgreementCase &c) {
    static const char *strategies[] = {"Greedy", "BitStrings", "Patterns", "Mixed"};
    return std::string(c.layout == Layout::Mono ? "Mono" : "Planes4") + "W" +
           std::to_string(c.width) + "H" + std::to_string(c.height) + "K" +
           std::to_string(c.patternLength) + strategies[static_cast<int>(c.strategy)] +
           (c.scanLineRuns ? "Repeats" : "") +
           (c.extraHeaderWords ? "Header" + std::to_string(8 + c.extraHeaderWords) : "");
}

// gtest finds this by argument-dependent lookup and prints the case by name in failures instead of
// as raw bytes.
void PrintTo(const AgreementCase &c, std::ostream *out) {
    *out << describe(c);
}

// Turns a case into file bytes: header fields first, since randomRows reads the header, then the
// rows, then the encoding with the case's strategy.
std::vector<uint8_t> writerFile(const AgreementCase &c) {
    ts::GemImage image{ts::headerFor(c.layout, c.width, c.height, c.layout == Layout::Mono ? 1 : 4),
                       {}};
    image.header.patternLength = c.patternLength;
    // The header length has to count the filler words assigned next: 9 extra words give 17.
    image.header.headerWords = static_cast<uint16_t>(8 + c.extraHeaderWords);
    image.header.fillerWords.assign(c.extraHeaderWords, 0x1234);
    // The last argument depends on the size alone (13 by 40 gives 13 * 31 + 40 = 443), so a
    // failing case can be repeated with the same input.
    image.rows = ts::randomRows(image.header, c.height, c.width * 31u + c.height);
    if (c.scanLineRuns) image.rows = ts::withScanLineRuns(image.rows);
    return ts::encodeFile(image, {c.strategy, 3});
}

// WithParamInterface adds the parameter to a fixture that already has its gtest base through
// NetpbmTest.
class GemtopnmAgreement : public NetpbmTest, public testing::WithParamInterface<AgreementCase> {};

TEST_P(GemtopnmAgreement, SamePixels) {
    const AgreementCase &c = GetParam();
    const std::vector<uint8_t> file = writerFile(c);
    const ProgramRun peer = gemtopnm(file);
    // Has to come before parsePnm, which would otherwise be given the output of a failed run.
    ASSERT_TRUE(peer.succeeded()) << peer.describe("gemtopnm");
    const PnmImage theirs = parsePnm(peer.output);
    // expectSamePixels takes its width from gemtopnm's picture and never sees the case, so the
    // size is checked against the case here.
    ASSERT_EQ(theirs.width, c.width);
    ASSERT_EQ(theirs.height, c.height);

    const DecodedImage ours = decodeWithModule(module(), file);
    ASSERT_TRUE(ours.done);
    // One delivered row is expected per scan line, for 4 planes as well as for monochrome.
    ASSERT_EQ(ours.rows.size(), c.height);
    expectSamePixels(theirs, ours, file);
}

// Widths fall both on and off byte boundaries (531 leaves 3 pixels in its last byte), and the
// pattern lengths stay within the 1 to 8 that gemtopnm accepts.
const AgreementCase kAgreementCases[] = {
    {Layout::Mono, 1, 5, 2, Strategy::Greedy, false, 0},
    {Layout::Mono, 13, 40, 1, Strategy::Greedy, true, 0},
    {Layout::Mono, 16, 20, 2, Strategy::BitStringsOnly, false, 0},
    {Layout::Mono, 100, 64, 3, Strategy::PatternRuns, true, 0},
    {Layout::Mono, 531, 39, 8, Strategy::PatternRuns, false, 0},
    {Layout::Mono, 640, 120, 2, Strategy::Greedy, true, 9},
    {Layout::Mono, 999, 30, 5, Strategy::PatternRuns, true, 0},
    {Layout::Mono, 1000, 25, 1, Strategy::BitStringsOnly, true, 0},
    {Layout::Planar16, 1, 4, 2, Strategy::Greedy, false, 0},
    {Layout::Planar16, 8, 10, 1, Strategy::Greedy, true, 0},
    {Layout::Planar16, 10, 12, 2, Strategy::BitStringsOnly, false, 0},
    {Layout::Planar16, 37, 33, 4, Strategy::PatternRuns, true, 0},
    {Layout::Planar16, 325, 50, 2, Strategy::Greedy, true, 51},
    {Layout::Planar16, 515, 20, 8, Strategy::PatternRuns, false, 0},
    {Layout::Planar16, 1000, 16, 3, Strategy::PatternRuns, true, 0},
};

INSTANTIATE_TEST_SUITE_P(WriterFiles, GemtopnmAgreement, testing::ValuesIn(kAgreementCases),
                         [](const testing::TestParamInfo<AgreementCase> &info) {
                             return describe(info.param);
                         });

// Files the module reads whole that gemtopnm refuses, each with the reason.
struct RefusedCase {
    // Also used as the gtest name, so letters and digits only.
    std::string name;
    std::string why;
    std::vector<uint8_t> file;
    // For monochrome files these bytes are the complement of the file's: 0xAA 0x55 is delivered as
    // 0x55 0xAA.
    ts::Rows delivered; // what the module makes of it
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.name;
}

// Puts hand-written items straight after the header, with no check that they fill the rows, which
// lets a case hold streams that do not fit its size. The pattern length given here must suit the
// pattern bytes in the items.
std::vector<uint8_t> monoFile(uint16_t width, uint16_t height, uint16_t patternLength,
                              const ts::ItemWriter &items) {
    ts::GemHeader header = ts::headerFor(Layout::Mono, width, height, 1);
    header.patternLength = patternLength;
    std::vector<uint8_t> file = ts::headerBytes(header);
    file.insert(file.end(), items.bytes().begin(), items.bytes().end());
    return file;
}

// For cases that can be described as an image: the file and the expected rows both come from the
// same GemImage, so they cannot drift apart.
RefusedCase fromImage(std::string name, std::string why, const ts::GemImage &image) {
    return {std::move(name), std::move(why), ts::encodeFile(image), ts::expectedRows(image)};
}

// The hand-written cases state their expected rows as literals. In RunPastTheRowEnd, rows are 2
// bytes: the run of 3 set bytes fills row 0 and its third byte is dropped, then 2 clear bytes fill
// row 1, giving 0x00 0x00 and 0xFF 0xFF once complemented.
std::vector<RefusedCase> refusedCases() {
    const std::vector<uint8_t> pattern16{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                         0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // The header announces 3 rows but only one is coded, so two are left to be read past the end.
    ts::GemImage truncated{ts::headerFor(Layout::Mono, 16, 3, 1), {ts::byteRow({0xAA, 0x55})}};
    ts::GemImage eightPlanes{ts::headerFor(Layout::Planar16, 12, 2, 8), {}};
    for (uint8_t line = 0; line < 2; ++line) {
        std::vector<uint8_t> pixels;
        for (uint8_t x = 0; x < 12; ++x)
            pixels.push_back(static_cast<uint8_t>(x * 37 + line * 101));
        for (const ts::CodedRow &row : ts::planarScanLine(eightPlanes.header, pixels))
            eightPlanes.rows.push_back(row);
    }
    ts::GemImage repeatZero{ts::headerFor(Layout::Mono, 16, 2, 1),
                            {ts::byteRow({0x0F, 0xF0}), ts::byteRow({0x3C, 0xC3})}};
    // Set after construction to replace the repeat count byteRow gave. The height of 2 fits only
    // if this row is still delivered once.
    repeatZero.rows[0].repeat = 0;

    return {
        {"PatternRunOfCountZeroInsideARow",
         "gemtopnm takes 0x00 0x00 for the start of a scan-line run wherever it stands, so an "
         "empty pattern run inside a row is a 'badly formed line repeat' to it",
         monoFile(
             16, 1, 2,
             ts::ItemWriter().setRun(1).patternRun(0, std::vector<uint8_t>{0x12, 0x34}).setRun(1)),
         {{0x00, 0x00}}},
        {"PatternLengthZero",
         "gemtopnm takes pattern lengths from 1 to 8 only",
         monoFile(16, 1, 0, ts::ItemWriter().bitString(std::vector<uint8_t>{0xAA, 0x55})),
         {{0x55, 0xAA}}},
        {"PatternLengthSixteen",
         "gemtopnm takes pattern lengths from 1 to 8 only",
         monoFile(256, 1, 16, ts::ItemWriter().patternRun(2, pattern16)),
         {ts::complemented([&] {
             // A width of 256 is 32 bytes, which is the 16-byte pattern run twice.
             std::vector<uint8_t> twice = pattern16;
             twice.insert(twice.end(), pattern16.begin(), pattern16.end());
             return twice;
         }())}},
        fromImage("ScanLineRunOfCountZero",
                  "a scan-line run of count 0 delivers its row once; gemtopnm repeats the row no "
                  "times and then runs out of data",
                  repeatZero),
        fromImage("TruncatedData",
                  "gemtopnm stops at the end of the file; the module reads 0xFF past it, so the "
                  "image ends in rows of 0x00",
                  truncated),
        {"RunPastTheRowEnd",
         "gemtopnm rejects a run that passes the end of a row ('bad solid run repeat count'); "
         "the module drops the bytes past the row end",
         monoFile(16, 2, 2, ts::ItemWriter().setRun(3).clearRun(2)),
         {{0x00, 0x00}, {0xFF, 0xFF}}},
        fromImage("EightPlanes",
                  "gemtopnm reads 1 or 4 planes only; the module shows planes 1 to 4 of each "
                  "scan line",
                  eightPlanes),
    };
}

class GemtopnmRefuses : public NetpbmTest, public testing::WithParamInterface<RefusedCase> {};

// Both halves use EXPECT, so the module's rows are still checked when gemtopnm turns out to accept
// the file.
TEST_P(GemtopnmRefuses, WhatTheModuleReads) {
    const RefusedCase &c = GetParam();
    const ProgramRun peer = gemtopnm(c.file);
    EXPECT_FALSE(peer.succeeded())
        << "gemtopnm now reads this file (" << c.why << "): compare it instead";

    const DecodedImage ours = decodeWithModule(module(), c.file);
    EXPECT_TRUE(ours.done);
    // Comparing the whole vectors covers the number of rows as well as their bytes.
    EXPECT_EQ(ours.rows, c.delivered);
}

// gtest builds these cases while registering tests, before a fixture exists, so refusedCases()
// cannot use module() or anything from SetUp.
INSTANTIATE_TEST_SUITE_P(WriterFiles, GemtopnmRefuses, testing::ValuesIn(refusedCases()),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                             return info.param.name;
                         });

} // namespace
