// The PNG form every host writes: the colour type and depth follow the picture's kind (and,
// for monochrome, whether its two colours are the plain white and black), palette images carry
// the picture's palette entry for entry, and pHYs appears only where both resolutions are known.
#include <gemimg/picture/png_form.h>
#include <gemimg/picture/row_pixels.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gemimg::picture;

Picture pictureOf(PictureKind kind, uint32_t width, std::vector<Rgb> palette) {
    Picture p;
    p.kind = kind;
    p.width = width;
    p.height = 3;
    p.palette = std::move(palette);
    return p;
}

std::vector<Rgb> ramp(std::size_t count) {
    std::vector<Rgb> palette;
    for (std::size_t i = 0; i < count; ++i)
        palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9});
    return palette;
}

TEST(PngForm, FollowsThePicturesKind) {
    struct Case {
        const char *name;
        Picture picture;
        PngColourType colourType;
        uint8_t bitDepth;
        PngRowPixels rowPixels;
        std::size_t rowBytes;
        std::size_t paletteEntries;
    };
    const Case cases[] = {
        {"plain black and white", pictureOf(PictureKind::Mono, 13, {kBlack, kWhite}),
         PngColourType::Grey, 1, PngRowPixels::Packed, 2, 0},
        // A file's palette that makes a delivered 1 black is no longer PNG's grey.
        {"black and white reversed", pictureOf(PictureKind::Mono, 13, {kWhite, kBlack}),
         PngColourType::Palette, 1, PngRowPixels::Packed, 2, 2},
        {"two colours", pictureOf(PictureKind::Mono, 8, {{1, 2, 3}, {4, 5, 6}}),
         PngColourType::Palette, 1, PngRowPixels::Packed, 1, 2},
        {"16 colours, odd width", pictureOf(PictureKind::Palette4, 5, ramp(16)),
         PngColourType::Palette, 4, PngRowPixels::Packed, 3, 16},
        {"256 colours", pictureOf(PictureKind::Palette8, 7, ramp(256)), PngColourType::Palette, 8,
         PngRowPixels::Packed, 7, 256},
        {"RGB", pictureOf(PictureKind::Rgb, 7, {}), PngColourType::Rgb, 8, PngRowPixels::Rgb, 21,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PngForm form = pngFormOf(c.picture);
        EXPECT_EQ(form.colourType, c.colourType);
        EXPECT_EQ(form.bitDepth, c.bitDepth);
        EXPECT_EQ(form.rowPixels, c.rowPixels);
        EXPECT_EQ(form.rowBytes, c.rowBytes);
        ASSERT_EQ(form.palette.size(), c.paletteEntries);
        if (c.paletteEntries > 0) {
            EXPECT_EQ(form.palette, c.picture.palette);
        }
        // The row the form names is as long as the form says.
        if (c.rowPixels == PngRowPixels::Packed) {
            EXPECT_EQ(RowPixels(c.picture).packedBytes(), form.rowBytes);
        }
    }
}

TEST(PngForm, ResolutionBecomesPixelsPerMetreOnlyWhenBothAreKnown) {
    Picture picture = pictureOf(PictureKind::Mono, 8, {kBlack, kWhite});
    picture.horizontalDpi = 68;
    picture.verticalDpi = 150;
    PngForm form = pngFormOf(picture);
    // 68 dpi is 2677.2 per metre, 150 dpi 5905.5: both rounded to the nearest.
    EXPECT_EQ(form.pixelsPerMetreX, 2677u);
    EXPECT_EQ(form.pixelsPerMetreY, 5906u);

    picture.verticalDpi = 0;
    form = pngFormOf(picture);
    EXPECT_EQ(form.pixelsPerMetreX, 0u);
    EXPECT_EQ(form.pixelsPerMetreY, 0u);
}

} // namespace
