// The section start: what the host learns before the first row, and the two fixed palettes.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::OutputCall;
using gemimg::testhost::PaletteColor;
using gemimg::testhost::Stream;

// One header and whether a palette must follow it; the image type itself is covered by the ids
// expected.
struct SectionCase {
    const char *name;
    ts::GemHeader header;
    bool palette;
};

class Section : public ModuleTest, public testing::WithParamInterface<SectionCase> {};

TEST_P(Section, StartsTheSectionSendsTheHeaderAndThePaletteTypesPalette) {
    const SectionCase &c = GetParam();
    // No image data is needed, because everything checked here is sent before the first row is
    // read.
    MemoryFile file(gemFile(c.header, Bytes{}));
    Stream stream(module(), file);
    ASSERT_EQ(stream.open().status, VwOk);
    EXPECT_EQ(stream.section(), 0);

    // Every type sends these two calls first, in this order; a palette adds 18 more, a begin, 16
    // colours and an end.
    std::vector<int32_t> expected = {SoIdSectionStart, SoIdImageHeader};
    if (c.palette) {
        expected.push_back(SoIdPaletteBegin);
        expected.insert(expected.end(), 16, SoIdPaletteColor);
        expected.push_back(SoIdPaletteEnd);
    }
    std::vector<int32_t> ids;
    for (const OutputCall &call : stream.calls())
        ids.push_back(call.id);
    // Comparing the whole list also catches an extra, missing or misplaced call, such as a palette
    // sent for Mono or Rgb24.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(stream.calls()[0].args, (std::vector<uint32_t>{KindBitmap, 0, 0}));
    EXPECT_EQ(stream.calls()[1].bytes.size(), 52u);
}

INSTANTIATE_TEST_SUITE_P(Types, Section,
                         testing::Values(SectionCase{"Mono", monoHeader(16, 1), false},
                                         SectionCase{"Rgb24", rgbHeader(16, 1), false},
                                         SectionCase{"Planar16", planarHeader(16, 1), true},
                                         SectionCase{"EightPlanes", planarHeader(16, 1, 8), true},
                                         SectionCase{"Indexed8", indexedHeader(16, 1), true}),
                         [](const testing::TestParamInfo<SectionCase> &info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters and digits.
                             return info.param.name;
                         });

// Decodes a file that is a header without data, since the palette depends on the header alone.
std::vector<PaletteColor> paletteOf(const gemimg::host::Module &module, const ts::GemHeader &h) {
    return decodeAll(module, gemFile(h, Bytes{})).palette;
}

class Palettes : public ModuleTest {};

TEST_F(Palettes, IndexedEightBitIsTheFixedTable) {
    // Here bit 2 of the index gives red, bit 1 green and bit 0 blue, each 0xAA; bit 3 adds 0x55 to
    // all three. Index 9 is thus 0x55, 0x55, 0xFF. Index 6 is the exception: its green is 0x55,
    // not 0xAA.
    const std::vector<PaletteColor> expected = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
    EXPECT_EQ(paletteOf(module(), indexedHeader(8, 1)), expected);
}

// A pixel's bit k is the complement of plane k + 1, so a set bit 0, 1 or 2 takes away red,
// green or blue: index 7 is black like index 0, and no entry is 0x80 grey.
TEST_F(Palettes, PlanarIsTheComputedTable) {
    // Index 5 has bits 0 and 2 set, which leaves only green, 0x80; with bit 3 as well, index 13
    // has green 0xFF. Three entries break the pattern: 0 is black, 8 is 0xC0 grey and 15 is white.
    const std::vector<PaletteColor> expected = {
        {0x00, 0x00, 0x00}, {0x00, 0x80, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x00, 0x80},
        {0x80, 0x80, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x00, 0x00},
        {0xC0, 0xC0, 0xC0}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0x00, 0xFF},
        {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};
    EXPECT_EQ(paletteOf(module(), planarHeader(8, 1)), expected);
    // Planes 5 to 8 add no colours: the palette is the same 16 entries as with the default planes.
    EXPECT_EQ(paletteOf(module(), planarHeader(8, 1, 8)), expected);
}

} // namespace
