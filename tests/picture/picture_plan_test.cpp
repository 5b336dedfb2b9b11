// The picture planned from what the module sent and what the host read of the file: whose
// colours each delivered index gets, and what is said when a file's palette cannot be used.
#include <gemimg/picture/picture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gemimg::picture;

// Black stands at both 0 and 7, so a colour does not always tell which index it came from. White
// stands at 15, the last index that has a colour of the module's.
const std::vector<Rgb> kModule16 = {
    {0x00, 0x00, 0x00}, {0x00, 0x80, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x00, 0x80},
    {0x80, 0x80, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0xC0, 0xC0, 0xC0}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0x00, 0xFF},
    {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}};

ImageHeader headerOf(uint32_t type, uint32_t width = 10, uint32_t height = 3) {
    // Fields not set below are zero. Width and height differ, and so do the two resolutions, so a
    // plan that swapped either pair would fail.
    ImageHeader h{};
    h.recordSize = 52;
    h.imageType = type;
    h.width = width;
    h.height = height;
    h.horizontalResolution = 300;
    h.verticalResolution = 150;
    return h;
}

// A found palette of `count` entries; entry v is (v, 2v, 3v) in 8-bit levels.
FilePalette foundPalette(std::size_t count) {
    FilePalette palette;
    palette.state = FilePaletteState::Found;
    for (std::size_t v = 0; v < count; ++v) {
        FilePaletteEntry e;
        // The casts wrap modulo 256, which matters once v passes 85: entry 200 is (200, 144, 88).
        // Tests that compare against these colours repeat the same casts.
        e.colour = {static_cast<uint8_t>(v), static_cast<uint8_t>(2 * v),
                    static_cast<uint8_t>(3 * v)};
        palette.entries.push_back(e);
    }
    return palette;
}

FilePalette fallback(FilePaletteState state, const std::string &reason) {
    FilePalette palette;
    palette.state = state;
    // The entries stay empty. The reason is the text that planPicture works into its warning, so
    // tests can give a short made-up one and look for it there.
    palette.reason = reason;
    return palette;
}

struct Plan {
    ImageHeader header;
    HeaderWords words;
    FilePalette file;
    PicturePlan plan;
};

PicturePlan plan(uint32_t type, uint16_t planes, const FilePalette &file,
                 PalettePreference preference = PalettePreference::File,
                 std::vector<Rgb> module = {}) {
    const ImageHeader header = headerOf(type);
    HeaderWords words;
    words.planes = planes;
    // Types that need colours of the module's get the usual 16 unless a test brings its own list.
    // Monochrome, RGB and unknown types go in with none, so an empty argument can't be used here
    // to try an indexed type without colours.
    if (module.empty() && (type == TypePlanar16 || type == TypeIndexed8)) module = kModule16;
    PictureSources sources;
    // The sources hold pointers to this function's locals and to the caller's palette. They need
    // to live only until planPicture returns, so the plan must not depend on them afterwards.
    sources.header = &header;
    sources.rowBytes = 7;
    sources.moduleColours = module;
    sources.fileHeader = &words;
    sources.filePalette = &file;
    return planPicture(sources, preference);
}

TEST(PicturePlan, TakesSizeResolutionAndRowLengthFromTheModule) {
    const PicturePlan p = plan(TypeRgb24, 24, {});
    ASSERT_TRUE(p.picture);
    EXPECT_EQ(p.picture->kind, PictureKind::Rgb);
    EXPECT_EQ(p.picture->width, 10u);
    EXPECT_EQ(p.picture->height, 3u);
    EXPECT_EQ(p.picture->horizontalDpi, 300u);
    EXPECT_EQ(p.picture->verticalDpi, 150u);
    EXPECT_EQ(p.picture->rowBytes, 7u);
    EXPECT_TRUE(p.picture->palette.empty());
    EXPECT_EQ(p.picture->source, PaletteSource::None);
}

TEST(PicturePlan, RefusesAHeaderItCannotShow) {
    // Type 16 lies between the valid 8 and 32, so a check of the range alone would let it through.
    // A refusal shows as an empty picture with the text in the error.
    EXPECT_FALSE(plan(16, 4, {}).picture);
    EXPECT_EQ(plan(16, 4, {}).error,
              "the module sent image type 16, which is none of 2, 4, 8 and 32");
    // Sources left as constructed name no header. That is answered with an error and not by
    // reading through the pointer.
    PictureSources none;
    EXPECT_EQ(planPicture(none, PalettePreference::File).error, "the module sent no image header");
}

TEST(PicturePlan, ModuleColours) {
    const PicturePlan mono = plan(TypeMono, 1, {});
    // No module colours were passed for this type, so black at 0 and white at 1 come from the
    // planner itself.
    EXPECT_EQ(mono.picture->palette, (std::vector<Rgb>{kBlack, kWhite}));
    EXPECT_TRUE(mono.picture->isPlainBlackAndWhite());

    const PicturePlan four = plan(TypePlanar16, 4, {});
    EXPECT_EQ(four.picture->palette, kModule16);
    EXPECT_EQ(four.picture->source, PaletteSource::Module);

    // A short module palette is padded with black; an 8-bit one with grey levels of the index.
    const PicturePlan padded = plan(TypePlanar16, 4, {}, PalettePreference::File, {kWhite});
    // One colour was given and 15 were filled in, since a 4-bit index can reach all 16 entries.
    EXPECT_EQ(padded.picture->palette.size(), 16u);
    EXPECT_EQ(padded.picture->palette[1], kBlack);
    const PicturePlan eight = plan(TypeIndexed8, 8, {});
    ASSERT_EQ(eight.picture->palette.size(), 256u);
    // This counts the colours the module really sent, not the 256 entries of the filled palette.
    // It marks where the grey filling starts: 15 is still the module's white, 16 is the first
    // grey.
    EXPECT_EQ(eight.picture->colouredIndexes, 16u);
    EXPECT_EQ(eight.picture->palette[15], kWhite);
    EXPECT_EQ(eight.picture->palette[16], (Rgb{16, 16, 16}));
    EXPECT_EQ(eight.picture->palette[200], (Rgb{200, 200, 200}));
    // Filling up a short palette is not worth a warning in any of these plans.
    for (const PicturePlan *p : {&mono, &four, &padded, &eight})
        EXPECT_TRUE(p->warnings.empty());
}

TEST(PicturePlan, TheFilesPaletteColoursTheComplementedValuesTheModuleDelivers) {
    const PicturePlan four = plan(TypePlanar16, 4, foundPalette(16));
    ASSERT_TRUE(four.picture);
    EXPECT_EQ(four.picture->source, PaletteSource::File);
    for (uint8_t n = 0; n < 16; ++n) {
        // The module delivers the file's value complemented within 4 bits, so the palette is laid
        // out backwards: index 0 shows the file's entry 15, index 15 its entry 0. Taking the
        // entries in file order would show every picture in the wrong colours.
        const auto v = static_cast<uint8_t>(15 - n);
        EXPECT_EQ(four.picture->palette[n],
                  (Rgb{v, static_cast<uint8_t>(2 * v), static_cast<uint8_t>(3 * v)}))
            << int{n};
    }
    const PicturePlan mono = plan(TypeMono, 1, foundPalette(2));
    // The same reversal within one bit: the file's entry 1, (1, 2, 3), comes to index 0 and its
    // entry 0, black, to index 1.
    EXPECT_EQ(mono.picture->palette, (std::vector<Rgb>{{1, 2, 3}, {0, 0, 0}}));
    EXPECT_FALSE(mono.picture->isPlainBlackAndWhite());
    EXPECT_TRUE(four.warnings.empty());
    EXPECT_TRUE(mono.warnings.empty());

    // White for file value 0 and black for 1, as most files have it, is the module's picture.
    FilePalette usual = foundPalette(2);
    // After the reversal this white is at index 1 and the black at index 0, the same pair a plan
    // without a file palette has.
    usual.entries[0].colour = kWhite;
    usual.entries[1].colour = kBlack;
    EXPECT_TRUE(plan(TypeMono, 1, usual).picture->isPlainBlackAndWhite());
}

TEST(PicturePlan, TheModulesColoursWhenAskedForThemWithoutAWord) {
    // Both usable and unusable palettes are tried. Since the caller didn't ask for the file's
    // colours, a broken palette costs nothing and its reason must not turn up as a warning.
    for (const FilePalette &file : {foundPalette(16), fallback(FilePaletteState::Short, "x"),
                                    fallback(FilePaletteState::OtherMarker, "y")}) {
        const PicturePlan p = plan(TypePlanar16, 4, file, PalettePreference::Module);
        EXPECT_EQ(p.picture->palette, kModule16);
        EXPECT_EQ(p.picture->source, PaletteSource::Module);
        EXPECT_TRUE(p.warnings.empty());
    }
}

TEST(PicturePlan, FallsBackToTheModulesColoursSayingWhy) {
    struct Case {
        const char *name;
        uint32_t type;
        uint16_t planes;
        FilePalette file;
        std::string warning; // empty: none
    };
    // A palette that is short or of another model is reported as not used, with its reason. For
    // another marker the reason stands alone, as no palette of the file's was recognised. A whole
    // palette is also reported when the plane count rules it out, with its number of colours: 2^8
    // = 256 or 2^2 = 4. A short palette for 8 planes stays silent, because even a whole one would
    // not be used there.
    const std::vector<Case> cases = {
        {"short", TypePlanar16, 4, fallback(FilePaletteState::Short, "it holds 3 of 16"),
         "the file's own palette is not used: it holds 3 of 16; the picture has the module's "
         "colours"},
        {"another model", TypeMono, 1, fallback(FilePaletteState::OtherModel, "model 2"),
         "the file's own palette is not used: model 2; the picture has the module's colours"},
        {"another marker", TypePlanar16, 4, fallback(FilePaletteState::OtherMarker, "it says STTT"),
         "it says STTT; the picture has the module's colours"},
        {"8 planes", TypePlanar16, 8, foundPalette(256),
         "the file's own palette (256 colours in its XIMG header) is not used: the picture has "
         "the module's fixed 16 colours"},
        {"2 planes", TypePlanar16, 2, foundPalette(4),
         "(4 colours in its XIMG header) is not used"},
        {"a mismatched palette of 8 planes", TypePlanar16, 8,
         fallback(FilePaletteState::Short, "z"), ""},
        {"no extension", TypePlanar16, 4, {}, ""},
        {"24 planes", TypeRgb24, 24, foundPalette(0), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PicturePlan p = plan(c.type, c.planes, c.file);
        ASSERT_TRUE(p.picture);
        // The table mixes monochrome, 16-colour and RGB pictures, whose source need not be the
        // same, so only the file is ruled out.
        EXPECT_NE(p.picture->source, PaletteSource::File);
        if (c.warning.empty()) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // there is a first warning to print. On an empty list front() is not called.
            EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
        } else {
            // The assertion ends the test when the count is wrong, so the index below can't read
            // past an empty list.
            ASSERT_EQ(p.warnings.size(), 1u);
            EXPECT_NE(p.warnings[0].find(c.warning), std::string::npos) << p.warnings[0];
        }
    }
}

// Every plane of an n-plane file arrives as the value complemented within n bits: delivered index
// d is the file's value 2^n - 1 - d, in the file's own palette where it has a whole one, else in
// the plane count's default colours.
PicturePlan planEveryPlane(uint16_t planes, const FilePalette &file,
                           PalettePreference preference = PalettePreference::File) {
    // The delivered type is 8-bit indexes whatever the plane count, so 2 planes also arrive one
    // byte per pixel, with values 0 to 3.
    const ImageHeader header = headerOf(TypeIndexed8);
    HeaderWords words;
    words.planes = planes;
    words.headerWords = 8;
    PictureSources sources;
    sources.header = &header;
    sources.rowBytes = 11;
    // The module's colours are supplied although they don't fit values gathered from every plane.
    // The tests below show that they are not taken, even when the caller prefers the module's.
    sources.moduleColours = kModule16;
    sources.fileHeader = &words;
    sources.filePalette = &file;
    // This flag makes the difference from the helper above: with it the file's palette is usable
    // at plane counts such as 2 and 8, where it is otherwise turned down with a warning.
    sources.everyPlane = true;
    return planPicture(sources, preference);
}

TEST(PicturePlan, EveryPlaneIsColouredByTheFilesValues) {
    for (const uint16_t planes : {2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(std::to_string(planes) + " planes");
        // The number of values n planes can hold, from 4 for 2 planes to 256 for 8. The file's
        // palette must have exactly this many entries to be taken.
        const std::size_t values = std::size_t{1} << planes;
        const PicturePlan own = planEveryPlane(planes, foundPalette(values));
        ASSERT_TRUE(own.picture);
        EXPECT_EQ(own.picture->kind, PictureKind::Palette8);
        EXPECT_EQ(own.picture->source, PaletteSource::File);
        // Only indexes the file's values can reach count as coloured: 8 of them for 3 planes,
        // though a byte could hold more.
        EXPECT_EQ(own.picture->colouredIndexes, values);
        EXPECT_TRUE(own.warnings.empty());
        const std::vector<Rgb> defaults = defaultPlaneColours(planes);
        ASSERT_EQ(defaults.size(), values);
        const PicturePlan plain = planEveryPlane(planes, {});
        const PicturePlan moduleAsked =
            planEveryPlane(planes, foundPalette(values), PalettePreference::Module);
        EXPECT_EQ(plain.picture->source, PaletteSource::Default);
        // Asking for the module's colours here means leaving the file's palette aside, and the
        // result is the default colours of the plane count, the same as for a file without a
        // palette.
        EXPECT_EQ(moduleAsked.picture->palette, plain.picture->palette);
        for (std::size_t d = 0; d < values; ++d) {
            // For 3 planes, index 0 stands for the file's value 7 and index 7 for value 0. The
            // same reversal applies to the default colours below.
            const auto v = static_cast<uint8_t>(values - 1 - d);
            EXPECT_EQ(own.picture->palette[d],
                      (Rgb{v, static_cast<uint8_t>(2 * v), static_cast<uint8_t>(3 * v)}))
                << d;
            EXPECT_EQ(plain.picture->palette[d], defaults[values - 1 - d]) << d;
        }
    }
}

TEST(PicturePlan, EveryPlaneWithAPaletteItCannotUseSaysSoAndTakesTheDefaults) {
    const PicturePlan shortOne = planEveryPlane(
        8, fallback(FilePaletteState::Short, "its XIMG header holds 3 of the 256 entries"));
    EXPECT_EQ(shortOne.picture->source, PaletteSource::Default);
    // The ending differs from the one in the 16-colour case: it names the defaults of the plane
    // count, since those are what the picture now gets.
    EXPECT_EQ(shortOne.warnings,
              (std::vector<std::string>{"the file's own palette is not used: its XIMG header "
                                        "holds 3 of the 256 entries; the picture has the default "
                                        "colours of 8 planes"}));
    // A palette of the wrong size for the plane count is not taken either.
    EXPECT_EQ(planEveryPlane(2, foundPalette(16)).picture->source, PaletteSource::Default);
}

TEST(PicturePlan, DefaultPlaneColours) {
    // The default lists are in the file's own values, not yet reversed: 0 is white, the paper, and
    // both planes set is black. The planner does the complementing.
    const std::vector<Rgb> two = defaultPlaneColours(2);
    EXPECT_EQ(two, (std::vector<Rgb>{kWhite, {255, 0, 0}, {0, 255, 0}, kBlack}));
    const std::vector<Rgb> four = defaultPlaneColours(4);
    EXPECT_EQ(four[0], kWhite);
    EXPECT_EQ(four[7], (Rgb{174, 174, 174}));
    EXPECT_EQ(four[15], kBlack);
    // Three planes take the first half of the four-plane list, so their last value, 7, is the grey
    // of 174 and not black.
    EXPECT_EQ(defaultPlaneColours(3), std::vector<Rgb>(four.begin(), four.begin() + 8));
    // A ramp from white at 0 to black with every plane set.
    const std::vector<Rgb> five = defaultPlaneColours(5);
    EXPECT_EQ(five.front(), kWhite);
    EXPECT_EQ(five.back(), kBlack);
    // Each step must be strictly darker, so no two of the 32 values share a level.
    for (std::size_t v = 1; v < five.size(); ++v)
        EXPECT_LT(five[v].red, five[v - 1].red);
    // Eight planes: 255 - v with the bits of v reversed.
    const std::vector<Rgb> eight = defaultPlaneColours(8);
    EXPECT_EQ(eight[0], kWhite);
    // Value 1 is 00000001, reversed 10000000 or 128, and 255 - 128 = 127. Value 2 reverses to 64,
    // which gives 191. The lowest plane therefore darkens the most.
    EXPECT_EQ(eight[1], (Rgb{127, 127, 127}));
    EXPECT_EQ(eight[2], (Rgb{191, 191, 191}));
    EXPECT_EQ(eight[255], kBlack);
}

} // namespace
