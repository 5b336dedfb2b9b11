// Every plane on the host's request (SoIdEveryPlane): who is asked and with what, that a host
// that does not ask or is refused sees the default, and the rows of every plane: bytes of 2, 3
// and 5 to 8 planes, red, green and blue from 15-, 16-, 24- and 32-bit chunky pixels, with
// scan-line runs, pauses, returns to saved boundaries and cut files as for every other row.
#include "module_fixtures.h"

#include <gemimg/picture/row_bytes.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

// A header of `headerWords` words: past word 7, a 9-word header's mode word, or the XIMG marker
// and zeros.
ts::GemHeader headerOf(uint16_t planes, uint16_t width, uint16_t height, uint16_t headerWords = 8) {
    ts::GemHeader header;
    header.planes = planes;
    header.width = width;
    header.height = height;
    header.headerWords = headerWords;
    header.modeWord = 1;
    for (uint16_t w = 8; w < headerWords && headerWords != 9; ++w)
        header.fillerWords.push_back(w == 8 ? 0x5849 : w == 9 ? 0x4D47 : 0);
    return header;
}

// --- The request ------------------------------------------------------------------------------

struct AskCase {
    uint16_t planes;
    uint16_t headerWords;
    bool asked;
};

void PrintTo(const AskCase &c, std::ostream *out) {
    *out << c.planes << " planes, " << c.headerWords << " header words";
}

class Request : public ModuleTest, public testing::WithParamInterface<AskCase> {};

// Asked once in VwStreamOpen, with the header's plane count and length and the user words, for
// every file whose default shows only some of its planes; never for 1 and 4 planes, which the
// default shows whole, nor for 9-word headers. A second open asks again.
TEST_P(Request, IsMadeOnceAtOpenForTheRightFiles) {
    const AskCase &c = GetParam();
    const Bytes file = gemFile(headerOf(c.planes, 16, 2, c.headerWords), filled(64, 0x01));
    MemoryFile memory(file);
    Stream stream(module(), memory);
    EveryPlaneRequest request(0);
    request.installOn(stream);
    const auto [user1, user2] = stream.userWords();
    const std::vector<EveryPlaneRequest::Call> once = {{c.planes, c.headerWords, user1, user2}};
    const std::vector<EveryPlaneRequest::Call> none;

    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(request.calls(), c.asked ? once : none);
    stream.readAll();
    EXPECT_EQ(request.calls(), c.asked ? once : none) << "asked again after the open";
    stream.close();
    ASSERT_EQ(stream.open().status, VwOk);
    EXPECT_EQ(request.calls().size(), c.asked ? 2u : 0u) << "a second open asks once more";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Request,
    testing::Values(AskCase{2, 8, true}, AskCase{8, 8, true}, AskCase{24, 11, true},
                    AskCase{8, 779, true}, AskCase{16, 0, true}, AskCase{0, 8, true},
                    AskCase{12, 8, true}, AskCase{0xFFFF, 10, true}, AskCase{1, 8, false},
                    AskCase{4, 8, false}, AskCase{4, 59, false}, AskCase{1, 17, false},
                    AskCase{8, 9, false}, AskCase{24, 9, false}, AskCase{2, 9, false}),
    [](const testing::TestParamInfo<AskCase> &info) {
        return std::to_string(info.param.planes) + "Planes" +
               std::to_string(info.param.headerWords) + "Words";
    });

// The default, whatever a host that is not granted every plane installs or answers.
struct DefaultCase {
    std::string name;
    ts::GemHeader header;
};

class DefaultKept : public ModuleTest, public testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultKept, WhenNotAskedRefusedOrNotGranted) {
    const ts::GemHeader &header = GetParam().header;
    const ts::GemImage image{header, ts::randomRows(header, header.planes == 8 ? 8 : 4, 3)};
    const Bytes file = ts::encodeFile(image, {ts::Strategy::Mixed, 3});
    const auto plain = decodeAll(module(), file);
    ASSERT_TRUE(plain.done);
    // No request, a refusal, one whose low 16 bits are zero.
    for (const std::optional<int32_t> answer :
         {std::optional<int32_t>{}, std::optional<int32_t>{0}, std::optional<int32_t>{0x10000},
          std::optional<int32_t>{static_cast<int32_t>(0xFFFF0000)}}) {
        const auto asked = decodeAsked(module(), file, answer);
        EXPECT_EQ(asked, plain) << "answer " << answer.value_or(-1) << ": "
                                << gemimg::testhost::describeDifferences(asked, plain);
    }
    // A granted request changes nothing for plane counts without a layout of every plane.
    if (ts::everyPlaneOf(header) == ts::EveryPlane::None) {
        const auto granted = decodeAsked(module(), file, 1);
        EXPECT_EQ(granted, plain) << gemimg::testhost::describeDifferences(granted, plain);
    }
}

class EveryPlaneSlot : public ModuleTest {};

// The slot holds the no-op when the host installs null: it is never called and answers nothing.
TEST_F(EveryPlaneSlot, NullIsTheNoOp) {
    const ts::GemHeader header = headerOf(8, 16, 4);
    const Bytes file = ts::encodeFile({header, ts::randomRows(header, 8, 4)});
    MemoryFile memory(file);
    Stream stream(module(), memory);
    module().routines().VwSetSoRtn(SoIdEveryPlane, nullptr, stream.proc());
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.header()->imageType, uint32_t{TypePlanar16});
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), decodeAll(module(), file).rows);
}

INSTANTIATE_TEST_SUITE_P(Headers, DefaultKept,
                         testing::Values(DefaultCase{"TwoPlanes", headerOf(2, 20, 4)},
                                         DefaultCase{"EightPlanes", headerOf(8, 20, 4)},
                                         DefaultCase{"EightPlanesXimg", headerOf(8, 13, 4, 11)},
                                         DefaultCase{"TwentyFourPlanes", headerOf(24, 9, 3, 11)},
                                         DefaultCase{"SixteenPlanes", headerOf(16, 17, 3)},
                                         DefaultCase{"TwelvePlanes", headerOf(12, 16, 3)},
                                         DefaultCase{"NinePlanes", headerOf(9, 16, 3)}),
                         [](const testing::TestParamInfo<DefaultCase> &info) {
                             return info.param.name;
                         });

// --- Rows of every plane ----------------------------------------------------------------------

struct RowsCase {
    std::string name;
    ts::GemHeader header;
    ts::Strategy strategy;
};

void PrintTo(const RowsCase &c, std::ostream *out) {
    *out << c.name;
}

// Random rows with scan-line runs now and then, at the start of any part.
ts::GemImage everyPlaneImage(ts::GemHeader header, uint32_t codedRows, uint32_t seed) {
    std::vector<ts::CodedRow> rows = ts::randomEveryPlaneRows(header, codedRows, seed);
    const uint8_t repeats[] = {0, 3, 0, 0, 2, 1, 0, 4};
    uint32_t passes = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const uint8_t n = repeats[i % std::size(repeats)];
            n != 0 && ts::everyPlanePartBytesOf(header) > 0) {
            rows[i].repeat = n;
            rows[i].repeatAtPart = static_cast<uint32_t>(i % rows[i].parts.size());
        }
        passes += std::max<uint32_t>(1, rows[i].repeat.value_or(1));
    }
    header.height = static_cast<uint16_t>(passes);
    return {header, std::move(rows)};
}

class EveryPlaneRows : public ModuleTest, public testing::WithParamInterface<RowsCase> {};

TEST_P(EveryPlaneRows, AreTheRowsOfEveryPlane) {
    const RowsCase &c = GetParam();
    const ts::GemImage image = everyPlaneImage(c.header, 12, c.header.width + c.header.planes);
    const Bytes file = ts::encodeEveryPlaneFile(image, {c.strategy, c.header.width});
    const auto decoded = decodeAsked(module(), file, 1);
    ASSERT_TRUE(decoded.hasHeader);
    const bool indexed = ts::everyPlaneOf(c.header) == ts::EveryPlane::Indexed;
    EXPECT_EQ(decoded.header.imageType, uint32_t{indexed ? TypeIndexed8 : TypeRgb24});
    EXPECT_EQ(decoded.header.bitsPerPixel, indexed ? 8u : 24u);
    EXPECT_EQ(decoded.palette.size(), indexed ? 16u : 0u);
    EXPECT_EQ(gemimg::picture::rowBytesFor(decoded.header), ts::everyPlaneRowBytesOf(c.header));
    EXPECT_EQ(decoded.rows, ts::expectedEveryPlaneRows(image));
    EXPECT_EQ(decoded.notifyKinds, notifyKindsFor(image.header.height));
    EXPECT_TRUE(decoded.done);
}

// Pausing after every row, and returning to every boundary saved at a pause, give the rows of
// one uninterrupted decode.
TEST_P(EveryPlaneRows, PausingAndReturningChangeNothing) {
    const RowsCase &c = GetParam();
    const ts::GemImage image = everyPlaneImage(c.header, 10, c.header.planes);
    const Bytes file = ts::encodeEveryPlaneFile(image, {c.strategy, 7});
    const auto whole = decodeAsked(module(), file, 1);
    const auto paused = decodeAsked(module(), file, 1, 1);
    EXPECT_EQ(paused, whole) << gemimg::testhost::describeDifferences(paused, whole);
    const SavingDecode saving = decodeSavingEveryRow(module(), file, 1);
    ASSERT_EQ(saving.rows, whole.rows);
    for (const Boundary &boundary : saving.boundaries)
        EXPECT_EQ(rowsAfterRestore(module(), file, boundary.save, nullptr, 1),
                  suffix(whole.rows, boundary.rowsBefore))
            << "returning to the boundary after row " << boundary.rowsBefore;
}

// A file cut after any number of its coded scan lines ends in rows of 0x00 and still ends with
// NotifyImageDone, paused or not; cut anywhere else in its data it delivers every row all the
// same.
TEST_P(EveryPlaneRows, CutFilesEndInRowsOfZeros) {
    const RowsCase &c = GetParam();
    const ts::GemImage image = everyPlaneImage(c.header, 6, 11);
    const Bytes file = ts::encodeEveryPlaneFile(image, {c.strategy, 11});
    for (std::size_t kept = 0; kept <= image.rows.size(); kept += 2) {
        ts::GemImage cut = image;
        cut.rows.resize(kept);
        const Bytes prefix = ts::encodeEveryPlaneFile(cut, {c.strategy, 11});
        const auto decoded = decodeAsked(module(), prefix, 1);
        EXPECT_EQ(decoded.rows, ts::expectedEveryPlaneRows(cut)) << kept << " scan lines kept";
        EXPECT_EQ(decoded.notifyKinds, notifyKindsFor(image.header.height));
        EXPECT_EQ(decodeAsked(module(), prefix, 1, 1), decoded);
    }
    // Cut past the header, which says how many rows there are.
    const std::size_t dataStart = ts::headerBytes(image.header).size();
    for (std::size_t size = dataStart; size < file.size(); size += 1 + file.size() / 9) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        const auto decoded = decodeAsked(module(), prefix, 1);
        EXPECT_EQ(decoded.rows.size(), image.header.height) << "cut at " << size;
        EXPECT_TRUE(decoded.done);
        EXPECT_EQ(decodeAsked(module(), prefix, 1, 1), decoded) << "cut at " << size;
    }
}

std::vector<RowsCase> rowsCases() {
    std::vector<RowsCase> cases;
    // Widths of whole bytes, a pixel over and a pixel under, one pixel, and rows of 0 pixels.
    for (const uint16_t planes : {2, 3, 5, 6, 7, 8, 15, 16, 24, 32})
        for (const uint16_t width : {1, 8, 9, 23, 64})
            cases.push_back({std::to_string(planes) + "PlanesWidth" + std::to_string(width),
                             headerOf(planes, width, 0), ts::Strategy::Mixed});
    cases.push_back({"EightPlanesWidth0", headerOf(8, 0, 0), ts::Strategy::Greedy});
    cases.push_back({"ChunkyWidth0", headerOf(24, 0, 0), ts::Strategy::Greedy});
    // Pattern runs of one pixel's bytes, as chunky files are coded.
    ts::GemHeader pixels = headerOf(24, 60, 0, 11);
    pixels.patternLength = 3;
    cases.push_back({"TwentyFourPlanesPatternOfAPixel", pixels, ts::Strategy::PatternRuns});
    ts::GemHeader words = headerOf(16, 33, 0);
    words.patternLength = 2;
    cases.push_back({"SixteenPlanesPatternOfAPixel", words, ts::Strategy::PatternRuns});
    cases.push_back({"EightPlanesPatternRuns", withPatternLength(headerOf(8, 100, 0, 779), 1),
                     ts::Strategy::PatternRuns});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryPlaneRows, testing::ValuesIn(rowsCases()),
                         [](const testing::TestParamInfo<RowsCase> &info) {
                             return info.param.name;
                         });

// --- Rows worked out by hand ------------------------------------------------------------------

struct HandCase {
    std::string name;
    ts::GemHeader header;
    Bytes data;
    Rows rows;
};

void PrintTo(const HandCase &c, std::ostream *out) {
    *out << c.name;
}

class HandMadeRows : public ModuleTest, public testing::WithParamInterface<HandCase> {};

TEST_P(HandMadeRows, DecodeToTheseRows) {
    const HandCase &c = GetParam();
    const Bytes file = gemFile(c.header, c.data);
    const auto decoded = decodeAsked(module(), file, 1);
    EXPECT_EQ(decoded.rows, c.rows);
    EXPECT_TRUE(decoded.done);
    EXPECT_EQ(decodeAsked(module(), file, 1, 1), decoded);
}

std::vector<HandCase> handCases() {
    return {
        // Pixel values 3 2 1 0 0 0 0 0 | 2 3, and pixel 10 (0) for the byte past the width:
        // each delivered as 3 - v.
        {"TwoPlanesWidthTen",
         headerOf(2, 10, 1),
         {0x80, 0x02, 0xA0, 0x40, 0x80, 0x02, 0xC0, 0xC0},
         {{0, 1, 2, 3, 3, 3, 3, 3, 1, 0, 3}}},
        // Plane k + 1 set in pixel k alone: pixel k has value 2^k, delivered as 255 - 2^k.
        {"EightPlanesEachBit",
         headerOf(8, 8, 1),
         {0x80, 0x01, 0x80, 0x80, 0x01, 0x40, 0x80, 0x01, 0x20, 0x80, 0x01, 0x10,
          0x80, 0x01, 0x08, 0x80, 0x01, 0x04, 0x80, 0x01, 0x02, 0x80, 0x01, 0x01},
         {{0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}}},
        // Three planes, a run of set bits in plane 3 only: value 4, delivered as 3.
        {"ThreePlanesSolidRuns", headerOf(3, 8, 1), {0x01, 0x01, 0x81}, {filled(8, 3)}},
        // With 8 planes every scan line is a row: nothing is dropped, and a scan-line run before
        // plane 5 repeats its row. Values 1, 0 and 128.
        {"EightPlanesEveryScanLine",
         headerOf(8, 8, 4),
         concat({Bytes{0x81, 0x01, 0x01, 0x01, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x01, 0x01, 0x01},
                 filled(8, 0x01), filled(7, 0x01), Bytes{0x81}}),
         {filled(8, 0xFE), filled(8, 0xFE), filled(8, 0xFF), filled(8, 0x7F)}},
        // 24 bits: red, green, blue complemented; the byte past the width (9 pixels) is pixel
        // 9's red. A row holds 16 pixels: 48 bytes. The second row lies past the end.
        {"TwentyFourBitsPixelsAndTheByteAfter",
         headerOf(24, 9, 2),
         {0x80, 6, 0x12, 0x34, 0x56, 0xFF, 0x00, 0x80, 0x15, 0x80, 3, 0xAB, 0xCD, 0xEF, 0x12},
         {concat({Bytes{0xED, 0xCB, 0xA9, 0x00, 0xFF, 0x7F}, filled(21, 0xFF), Bytes{0x54}}),
          filled(28, 0x00)}},
        // A 20-pixel row holds 24 pixels (72 bytes), not 32: the second row follows at once.
        {"TwentyFourBitsRowsOfEightPixelGroups",
         headerOf(24, 20, 2),
         {0x48, 0x80, 0x03, 0x10, 0x20, 0x30, 0x45},
         {concat({filled(60, 0xFF), Bytes{0xFF}}),
          concat({Bytes{0xEF, 0xDF, 0xCF}, filled(58, 0xFF)})}},
        // 16 bits, 5:6:5: pure red, green 1 of 63, blue 30 of 31; the byte past the width is
        // the red of pixel 3, white.
        {"SixteenBits",
         headerOf(16, 3, 1),
         {0x80, 0x08, 0xF8, 0x00, 0x00, 0x20, 0x00, 0x1E, 0xFF, 0xFF, 0x08},
         {{0x00, 0xFF, 0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0x08, 0x00}}},
        // 15 bits, 0:5:5:5: the top bit is no colour; red 1 of 31 widens to 0x08.
        {"FifteenBits",
         headerOf(15, 2, 1),
         {0x80, 0x04, 0x84, 0x00, 0x7C, 0x1F, 0x0C},
         {{0xF7, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}}},
        // 32 bits: the first byte of each pixel is no colour.
        {"ThirtyTwoBits",
         headerOf(32, 2, 1),
         {0x80, 0x08, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x18},
         {{0xEF, 0xDF, 0xCF, 0xBF, 0xAF, 0x9F, 0xFF}}},
        // A bit string far past a one-byte plane row: its bytes beyond the row are dropped and
        // the next plane row starts after it.
        {"PlaneRowOverrun",
         headerOf(2, 8, 1),
         concat({Bytes{0x80, 0xFF}, filled(255, 0xFF), Bytes{0x01}}),
         {filled(8, 2)}},
    };
}

INSTANTIATE_TEST_SUITE_P(Items, HandMadeRows, testing::ValuesIn(handCases()),
                         [](const testing::TestParamInfo<HandCase> &info) {
                             return info.param.name;
                         });

// --- The saved record -------------------------------------------------------------------------

class EveryPlaneStream : public ModuleTest {};

// With every plane the saved record carries no alternation, and a record that says otherwise
// drops nothing: every scan line is a row.
TEST_F(EveryPlaneStream, EightPlanesAreNeverDropped) {
    const ts::GemImage coded = everyPlaneImage(headerOf(8, 12, 0), 6, 5);
    const Bytes file = ts::encodeEveryPlaneFile(coded);
    const auto whole = decodeAsked(module(), file, 1);

    MemoryFile memory(file);
    Stream stream(module(), memory);
    EveryPlaneRequest request(1);
    request.installOn(stream);
    ASSERT_TRUE(openAndSection(stream));
    SaveData save = stream.save();
    EXPECT_EQ(save.skipAlternate, 0u);
    save.skipAlternate = 1;
    stream.restore(save);
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), whole.rows);
}

// --- Long rows --------------------------------------------------------------------------------

// Rows of any width are delivered whole inside the row buffer (the sanitizer build checks the
// host's reading of every byte), also past the 8192 bytes the buffer has at least.
TEST_F(EveryPlaneStream, WideRowsAreDeliveredWhole) {
    for (const uint16_t planes : {8, 3, 16, 24, 32}) {
        for (const uint16_t width : {65535, 8193}) {
            const ts::GemHeader header = headerOf(planes, width, 0);
            const ts::GemImage image = everyPlaneImage(header, 2, planes);
            const Bytes file = ts::encodeEveryPlaneFile(image, {ts::Strategy::Mixed, 2});
            const auto decoded = decodeAsked(module(), file, 1);
            ASSERT_EQ(decoded.rows.size(), image.header.height);
            EXPECT_EQ(decoded.rows[0].size(), ts::everyPlaneRowBytesOf(header));
            EXPECT_TRUE(decoded.rows == ts::expectedEveryPlaneRows(image))
                << planes << " planes, width " << width;
            EXPECT_TRUE(decodeAsked(module(), file, 1, 1) == decoded)
                << planes << " planes, width " << width;
        }
    }
}

// --- Real files -------------------------------------------------------------------------------

struct WildCase {
    const char *file;
    uint32_t imageType;
    uint32_t pixelBytes; // the delivered bytes of a pixel
    // FNV-1a of every row's pixels (the row without the byte past the width), each byte
    // complemented back: what FFmpeg's GEM decoder makes of the file, as palette indexes (8
    // planes) or RGB (24 planes).
    uint64_t peerDigest;
};

void PrintTo(const WildCase &c, std::ostream *out) {
    *out << c.file;
}

uint64_t fnv1a(uint64_t hash, uint8_t byte) {
    return (hash ^ byte) * 0x100000001B3;
}

class WildFilesOfEveryPlane : public ModuleTest, public testing::WithParamInterface<WildCase> {};

// Decoded in step with their data (the rows end where the file does) and as the other decoder
// reads them.
TEST_P(WildFilesOfEveryPlane, DecodeAsTheirPeerDoes) {
    const WildCase &c = GetParam();
    const auto path = std::filesystem::path(GEMIMG_WILD_DIR) / c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};

    MemoryFile memory(bytes);
    Stream stream(module(), memory);
    EveryPlaneRequest request(1);
    request.installOn(stream);
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.header()->imageType, c.imageType);
    stream.readAll();
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(stream.save().position, bytes.size());

    const Rows rows = rowsOf(stream);
    uint64_t digest = 0xCBF29CE484222325;
    for (const Bytes &row : rows)
        for (std::size_t i = 0; i < stream.header()->width * c.pixelBytes; ++i)
            digest = fnv1a(digest, static_cast<uint8_t>(~row[i]));
    EXPECT_EQ(digest, c.peerDigest);

    const auto paused = decodeAsked(module(), bytes, 1, 1);
    EXPECT_EQ(paused.rows, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WildFilesOfEveryPlane,
    testing::Values(WildCase{"dbox8.img", TypeIndexed8, 1, 0x99fed9fc92af1e38},
                    WildCase{"exterior8.img", TypeIndexed8, 1, 0x2fdcb628f1ddd123},
                    WildCase{"info24.img", TypeRgb24, 3, 0xd6b22685b9feeafe}),
    [](const testing::TestParamInfo<WildCase> &info) {
        return testName(std::filesystem::path(info.param.file).stem().string());
    });

} // namespace
