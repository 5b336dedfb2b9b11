// Opening a stream: the file id, the FormatInfo record, the header parsed into the ImageHeader,
// where the image data starts, and a stream that starts afresh on every open.
#include "module_fixtures.h"
#include "scripted_file.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace gemimg::moduletest;
using gemimg::picture::ModuleRoutines;
using gemimg::testhost::decodeAll;
using gemimg::testhost::kUnwrittenByte;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::OpenResult;
using gemimg::testhost::Stream;

Bytes smallMono() {
    return gemFile(monoHeader(16, 2), {0x02, 0x82});
}

struct FileIdCase {
    uint32_t fileId;
    int16_t status;
};

class FileIds : public ModuleTest, public testing::WithParamInterface<FileIdCase> {};

// Only the low 16 bits of the id count; a refused open writes nothing.
TEST_P(FileIds, AcceptsOnlyTheGemRasterId) {
    MemoryFile file(smallMono());
    Stream stream(module(), file);
    const OpenResult opened = stream.open(GetParam().fileId);
    EXPECT_EQ(opened.status, GetParam().status);
    const auto *info = reinterpret_cast<const uint8_t *>(&opened.info);
    if (opened.status != VwOk) {
        EXPECT_TRUE(std::all_of(info, info + sizeof opened.info,
                                [](uint8_t b) { return b == kUnwrittenByte; }));
        EXPECT_EQ(file.readCount(), 0u);
        return;
    }
    EXPECT_EQ(opened.info.kind, uint32_t{KindBitmap});
    EXPECT_EQ(opened.info.flags, 0x00030100u);
    EXPECT_EQ(std::memcmp(info + 8, "GEM Bitmap (IMG)", 17), 0);
    for (std::size_t i = 25; i < sizeof opened.info; ++i)
        EXPECT_EQ(info[i], kUnwrittenByte) << "FormatInfo byte " << i << " written";
}

INSTANTIATE_TEST_SUITE_P(Ids, FileIds,
                         testing::Values(FileIdCase{1513, VwOk}, FileIdCase{0x105E9, VwOk},
                                         FileIdCase{0xFFFF05E9, VwOk},
                                         FileIdCase{1512, VwNotHandled},
                                         FileIdCase{0, VwNotHandled},
                                         FileIdCase{1513 + 0x8000, VwNotHandled}),
                         [](const testing::TestParamInfo<FileIdCase> &info) {
                             return "Id" + std::to_string(info.param.fileId);
                         });

struct DescriptionCase {
    const char *name;
    ts::GemHeader header;
    uint32_t imageType;
    uint32_t bitsPerPixel;
    uint32_t rowBytes;
};

class ImageDescription : public ModuleTest, public testing::WithParamInterface<DescriptionCase> {};

ts::GemHeader withHeaderWords(ts::GemHeader header, uint16_t words, uint16_t mode) {
    header.headerWords = words;
    header.modeWord = mode;
    return header;
}

// The header record, and the row length the decoder works to: rows coded to the expected length
// come out whole and in step only when the module's length agrees.
TEST_P(ImageDescription, DescribesTheImageAndDecodesRowsOfThatLength) {
    const DescriptionCase &c = GetParam();
    ts::GemImage image{c.header, ts::randomRows(c.header, c.header.planes == 8 ? 6 : 3, 9)};
    ASSERT_EQ(ts::rowBytesOf(c.header), c.rowBytes) << "the fixture's own row length";
    const Bytes file = ts::encodeFile(image, {ts::Strategy::BitStringsOnly});
    const auto decoded = decodeAll(module(), file);
    ASSERT_EQ(decoded.openStatus, VwOk);
    const ImageHeader &h = decoded.header;
    EXPECT_EQ(h.recordSize, 52u);
    EXPECT_EQ(h.imageType, c.imageType);
    EXPECT_EQ(h.width, c.header.width);
    EXPECT_EQ(h.height, c.header.height);
    EXPECT_EQ(h.secondWidth, c.header.width);
    EXPECT_EQ(h.secondCount, 1u);
    EXPECT_EQ(h.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(h.outputPlanes, 1u);
    EXPECT_EQ(h.reserved[0] | h.reserved[1] | h.reserved[2], 0u);
    EXPECT_EQ(decoded.rows, ts::expectedRows(image));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ImageDescription,
    testing::Values(
        DescriptionCase{"MonoWidth10", monoHeader(10, 3), TypeMono, 1, 2},
        DescriptionCase{"MonoWidth16", monoHeader(16, 3), TypeMono, 1, 2},
        DescriptionCase{"MonoWidth65535", monoHeader(65535, 2), TypeMono, 1, 8192},
        DescriptionCase{"MonoNineWordsEvenMode", withHeaderWords(monoHeader(9, 3), 9, 0), TypeMono,
                        1, 2},
        DescriptionCase{"PlanarWidth10", planarHeader(10, 3), TypePlanar16, 4, 6},
        DescriptionCase{"PlanarWidth16", planarHeader(16, 3), TypePlanar16, 4, 8},
        DescriptionCase{"PlanarWidth17", planarHeader(17, 3), TypePlanar16, 4, 9},
        DescriptionCase{"PlanarEightPlanes", planarHeader(24, 3, 8), TypePlanar16, 4, 12},
        DescriptionCase{"PlanarZeroPlanes", planarHeader(24, 3, 0), TypePlanar16, 4, 12},
        DescriptionCase{"PlanarNineteenPlanes", planarHeader(8, 3, 19), TypePlanar16, 4, 4},
        DescriptionCase{"PlanarWidth65535", planarHeader(65535, 2), TypePlanar16, 4, 32768},
        DescriptionCase{"IndexedWidth100", indexedHeader(100, 3), TypeIndexed8, 8, 101},
        DescriptionCase{"IndexedWidth96", indexedHeader(96, 3), TypeIndexed8, 8, 96},
        DescriptionCase{"IndexedModeThree", withHeaderWords(indexedHeader(8, 3, 4), 9, 3),
                        TypeIndexed8, 8, 8},
        DescriptionCase{"RgbWidth10", rgbHeader(10, 3), TypeRgb24, 24, 31},
        DescriptionCase{"RgbEightPlanesModeZero", rgbHeader(8, 3, 8), TypeRgb24, 24, 24},
        DescriptionCase{"RgbWidth4000", rgbHeader(4000, 2), TypeRgb24, 24, 12000},
        DescriptionCase{"RgbWidth65535", rgbHeader(65535, 2), TypeRgb24, 24, 196606}),
    [](const testing::TestParamInfo<DescriptionCase> &info) { return info.param.name; });

struct ResolutionCase {
    uint16_t micrometres;
    uint32_t dotsPerInch;
};

class Resolution : public ModuleTest, public testing::WithParamInterface<ResolutionCase> {};

// 25400 / micrometres, the fraction dropped; a pixel size of 0 gives 0. The other axis carries
// a different size, so that the two cannot be swapped unnoticed.
TEST_P(Resolution, IsDotsPerInchFromThePixelSize) {
    const auto [micrometres, dpi] = GetParam();
    for (bool horizontal : {true, false}) {
        ts::GemHeader header = monoHeader(8, 1);
        header.pixelWidthMicrons = horizontal ? micrometres : 127;
        header.pixelHeightMicrons = horizontal ? 127 : micrometres;
        const auto decoded = decodeAll(module(), gemFile(header, {0x01}));
        EXPECT_EQ(horizontal ? decoded.header.horizontalResolution
                             : decoded.header.verticalResolution,
                  dpi)
            << (horizontal ? "horizontal" : "vertical");
        EXPECT_EQ(horizontal ? decoded.header.verticalResolution
                             : decoded.header.horizontalResolution,
                  200u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resolution,
                         testing::Values(ResolutionCase{85, 298}, ResolutionCase{254, 100},
                                         ResolutionCase{0xFFFF, 0}, ResolutionCase{0, 0},
                                         ResolutionCase{1, 25400}, ResolutionCase{25400, 1},
                                         ResolutionCase{25401, 0}, ResolutionCase{2835, 8}),
                         [](const testing::TestParamInfo<ResolutionCase> &info) {
                             return "Micrometres" + std::to_string(info.param.micrometres);
                         });

struct HeaderLengthCase {
    uint16_t headerWords;
    uint32_t dataStart;
};

class HeaderLength : public ModuleTest, public testing::WithParamInterface<HeaderLengthCase> {};

// Data starts at 16 for headers of up to 8 words, at 18 after the mode word of a 9-word header
// and at 2 x headerWords for longer ones, whose further words are skipped. The filler words
// would read as a bit string of 255 bytes, so decoding them shows.
TEST_P(HeaderLength, DataStartsAfterTheHeader) {
    const auto [words, start] = GetParam();
    ts::GemHeader header = monoHeader(16, 3);
    header.headerWords = words;
    header.modeWord = 0x80FF;
    if (words > 9) header.fillerWords.assign(words - 8, 0x80FF);
    const ts::GemImage image{
        header, {ts::byteRow({0xF0, 0x0F}), ts::byteRow({0x00, 0x01}), ts::byteRow({0x12, 0x34})}};
    const Bytes file = ts::encodeFile(image);
    ASSERT_EQ(file.size() - ts::encodeData(image).size(), std::max<uint32_t>(start, 16));

    MemoryFile memory(file);
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.save().position, start);
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), ts::expectedRows(image));
    EXPECT_EQ(stream.save().position, file.size()) << "the data was not read in step";
}

INSTANTIATE_TEST_SUITE_P(Words, HeaderLength,
                         testing::Values(HeaderLengthCase{0, 16}, HeaderLengthCase{3, 16},
                                         HeaderLengthCase{8, 16}, HeaderLengthCase{9, 18},
                                         HeaderLengthCase{10, 20}, HeaderLengthCase{17, 34},
                                         HeaderLengthCase{59, 118}, HeaderLengthCase{779, 1558},
                                         HeaderLengthCase{2100, 4200}),
                         [](const testing::TestParamInfo<HeaderLengthCase> &info) {
                             return "Words" + std::to_string(info.param.headerWords);
                         });

// A header announced longer than the file: the data starts past the end, and every row is 0x00.
TEST_F(HeaderLength, BeyondTheFileEveryRowIsFromPastTheEnd) {
    ts::GemHeader header = monoHeader(16, 3);
    header.headerWords = 0xFFFF;
    const auto decoded = decodeAll(module(), gemFile(header, {0x01, 0x01, 0x01, 0x01}));
    EXPECT_EQ(decoded.rows, Rows(3, Bytes{0x00, 0x00}));
    EXPECT_TRUE(decoded.done);
}

// Missing header bytes read as 0xFF: a word cut after its high byte has 0xFF as its low byte.
TEST_F(HeaderLength, ATruncatedHeaderReadsFFForItsMissingBytes) {
    const Bytes whole = ts::headerBytes(indexedHeader(0x0123, 0x0045, 8));
    auto headerOf = [&](std::size_t cut) {
        MemoryFile memory(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        Stream stream(module(), memory);
        EXPECT_TRUE(openAndSection(stream));
        return stream.header().value_or(ImageHeader{});
    };
    EXPECT_EQ(headerOf(15).height, 0x00FFu);
    EXPECT_EQ(headerOf(13).width, 0x01FFu);
    EXPECT_EQ(headerOf(13).height, 0xFFFFu);
    EXPECT_EQ(headerOf(9).horizontalResolution, 25400u / 0x00FF) << "pixel width 0x00FF";
    EXPECT_EQ(headerOf(8).horizontalResolution, 0u) << "pixel width 0xFFFF";
    EXPECT_EQ(headerOf(17).imageType, uint32_t{TypeIndexed8}) << "mode word 0x00FF is odd";
    ts::GemHeader even = rgbHeader(8, 1);
    even.modeWord = 0x0100;
    const Bytes rgb = ts::headerBytes(even);
    MemoryFile cutRgb(Bytes(rgb.begin(), rgb.begin() + 17));
    Stream stream(module(), cutRgb);
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.header()->imageType, uint32_t{TypeIndexed8}) << "mode word 0x01FF";
}

// With height 0 there is nothing to read: VwStreamRead calls nothing, reads nothing.
TEST_F(HeaderLength, HeightZeroDeliversNothing) {
    MemoryFile memory(gemFile(monoHeader(16, 0), {0x02, 0x82}));
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    stream.clearCalls();
    memory.clearCalls();
    EXPECT_EQ(stream.read().status, 0);
    EXPECT_TRUE(stream.calls().empty());
    EXPECT_TRUE(memory.calls().empty());
    EXPECT_FALSE(stream.imageDone());
}

class Reopen : public ModuleTest {};

// An 8-plane file (every second finished row dropped) ending after an odd number of finished
// rows, so that it leaves the row phase set.
Bytes eightPlaneIndexed() {
    return gemFile(indexedHeader(8, 1), {0x80, 0x08, 1, 2, 3, 4, 5, 6, 7, 8});
}

// A stream reopened on the same blocks starts afresh: no row dropped for the earlier file's
// 8 planes, none skipped for its row phase.
TEST_F(Reopen, AfterAnEightPlaneFileNothingOfItsAlternationRemains) {
    const Bytes mono = ts::encodeFile({monoHeader(16, 6), ts::randomRows(monoHeader(16, 6), 6, 3)});
    const ts::GemImage planar8{planarHeader(16, 3, 8),
                               ts::randomRows(planarHeader(16, 3, 8), 6, 4)};
    const Bytes eightPlanes = ts::encodeFile(planar8);
    for (const Bytes *second : {&mono, &eightPlanes}) {
        ScriptedFile file(eightPlaneIndexed());
        Stream stream(module(), file);
        ASSERT_TRUE(openAndSection(stream));
        stream.readAll();
        ASSERT_EQ(rowsOf(stream).size(), 1u);
        EXPECT_EQ(stream.save().rowPhase, 1u);
        stream.close();

        file.replaceBytes(*second);
        stream.clearCalls();
        ASSERT_TRUE(openAndSection(stream));
        stream.readAll();
        EXPECT_EQ(rowsOf(stream), decodeAll(module(), *second).rows);
    }
}

// A row held between the passes of a scan-line run is forgotten by the next open.
TEST_F(Reopen, AHeldRowDoesNotCarryIntoTheNextFile) {
    ScriptedFile file(gemFile(monoHeader(16, 4), {0x00, 0x00, 0xFF, 0x04, 0x82}));
    Pauser pauser(1);
    Stream stream(module(), file, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    ASSERT_EQ(stream.read().rows, 1u);
    stream.close();
    const Bytes next = gemFile(monoHeader(16, 3), {0x02, 0x80, 0x02, 0x12, 0x34, 0x81, 0x81});
    file.replaceBytes(next);
    stream.setListener(nullptr);
    stream.clearCalls();
    ASSERT_TRUE(openAndSection(stream));
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), (Rows{{0xFF, 0xFF}, {0xED, 0xCB}, {0x00, 0x00}}));
}

// A second VwStreamOpen without a close releases the first row buffer (the leak checker of the
// sanitizer build sees any that is lost) and decodes the new file from its start.
TEST_F(Reopen, OpeningAgainWithoutCloseStartsOver) {
    const ts::GemImage wide{rgbHeader(3000, 3), ts::randomRows(rgbHeader(3000, 3), 3, 5)};
    ScriptedFile file(eightPlaneIndexed());
    Stream stream(module(), file);
    ASSERT_TRUE(openAndSection(stream));
    stream.readAll();

    file.replaceBytes(ts::encodeFile(wide));
    const gemimg::picture::ModuleRoutines &r = module().routines();
    FormatInfo info;
    ASSERT_EQ(r.VwStreamOpen(stream.local(), FileIdGemImg, 0, &info, stream.proc()), VwOk);
    stream.clearCalls();
    stream.section(); // the host learns the new header, and with it the new row length
    stream.read();
    EXPECT_EQ(rowsOf(stream), ts::expectedRows(wide));
}

// VwFreeProc releases a row buffer the host never closed; closing twice is harmless.
TEST_F(Reopen, FreeWithoutCloseAndDoubleCloseAreSafe) {
    const gemimg::picture::ModuleRoutines &r = module().routines();
    MemoryFile file(smallMono());
    for (bool closeTwice : {false, true}) {
        void *proc = r.VwAllocProc();
        void *local = nullptr;
        r.VwLocalUp(file.hostFile(), &local, proc);
        FormatInfo info;
        ASSERT_EQ(r.VwStreamOpen(local, FileIdGemImg, 0, &info, proc), VwOk);
        r.VwStreamRead(local, proc);
        if (closeTwice) {
            r.VwStreamClose(local, proc);
            r.VwStreamClose(local, proc);
        }
        HostFile *returned = nullptr;
        r.VwLocalDown(local, &returned);
        r.VwFreeProc(proc);
    }
}

} // namespace
