// Delivered rows to pixels, for every picture kind and every form a host asks for. Rows carry a
// byte past the width (and bits past it in their last byte) that must never reach a pixel.
#include <gemimg/picture/row_pixels.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gemimg::picture;

Picture pictureOf(PictureKind kind, uint32_t width, std::vector<Rgb> palette,
                  std::size_t coloured = 0) {
    Picture p;
    p.kind = kind;
    p.width = width;
    p.height = 1;
    p.palette = std::move(palette);
    // Left at 0 unless a test counts uncoloured pixels. It doesn't shorten the palette, which may
    // hold entries beyond this count.
    p.colouredIndexes = coloured;
    return p;
}

std::vector<Rgb> greyRamp(std::size_t count, uint8_t step) {
    std::vector<Rgb> palette;
    for (std::size_t i = 0; i < count; ++i) {
        // Despite the name the entries are not grey: red rises, green falls and blue is fixed, so
        // swapped channels show up. A step of 17 spreads 16 entries over the full range, 15 * 17 =
        // 255, and a step of 1 does so for 256.
        const auto level = static_cast<uint8_t>(i * step);
        palette.push_back({level, static_cast<uint8_t>(255 - level), 7});
    }
    return palette;
}

// Every form of a row, each in a buffer one pixel longer than the width, whose last pixel must
// stay untouched.
struct Forms {
    std::vector<uint8_t> indexes, grey, rgb, rgba, packed;
};

constexpr uint8_t kUntouched = 0xA5;

Forms formsOf(const Picture &picture, const std::vector<uint8_t> &row) {
    // RowPixels is given the picture alone. The row comes with each call, so one converter can
    // serve every form.
    const RowPixels pixels(picture);
    const std::size_t w = picture.width;
    // The spare pixel takes 1, 3 or 4 bytes according to the form, and the packed row gets one
    // spare byte. packedBytes() is asked for here whatever the kind, so it has to answer for RGB
    // as well.
    Forms f{std::vector<uint8_t>(w + 1, kUntouched), std::vector<uint8_t>(w + 1, kUntouched),
            std::vector<uint8_t>(3 * w + 3, kUntouched),
            std::vector<uint8_t>(4 * w + 4, kUntouched),
            std::vector<uint8_t>(pixels.packedBytes() + 1, kUntouched)};
    // An RGB row has no indexes, so these two forms are asked for only where there is a palette.
    // For RGB both buffers keep their filling.
    if (picture.kind != PictureKind::Rgb) {
        pixels.toIndexes(row.data(), f.indexes.data());
        pixels.toPacked(row.data(), f.packed.data());
    }
    pixels.toGrey(row.data(), f.grey.data());
    pixels.toRgb(row.data(), f.rgb.data());
    pixels.toRgba(row.data(), f.rgba.data());
    return f;
}

// The forms a host expects from one index per pixel.
void expectFormsOfIndexes(const Picture &picture, const Forms &f,
                          const std::vector<uint8_t> &indexes) {
    const std::size_t w = picture.width;
    // The loop below indexes by the width, so a wrong list has to stop here. The assertion returns
    // from this helper only, and the calling test goes on with its own checks.
    ASSERT_EQ(indexes.size(), w);
    EXPECT_EQ(std::vector<uint8_t>(f.indexes.begin(), f.indexes.end() - 1), indexes);
    for (std::size_t x = 0; x < w; ++x) {
        const Rgb &c = picture.palette[indexes[x]];
        // Grey is worked out from the palette's colour, not from the index. Palette pictures have
        // no transparency, so the alpha below is 255 for each pixel.
        EXPECT_EQ(f.grey[x], greyOf(c)) << x;
        EXPECT_EQ((std::vector<uint8_t>(f.rgb.begin() + 3 * x, f.rgb.begin() + 3 * x + 3)),
                  (std::vector<uint8_t>{c.red, c.green, c.blue}))
            << x;
        EXPECT_EQ((std::vector<uint8_t>(f.rgba.begin() + 4 * x, f.rgba.begin() + 4 * x + 4)),
                  (std::vector<uint8_t>{c.red, c.green, c.blue, 255}))
            << x;
    }
    EXPECT_EQ(f.indexes.back(), kUntouched);
    EXPECT_EQ(f.grey.back(), kUntouched);
    // The first byte of the spare pixel is looked at, the one a write running on past the width
    // would reach first.
    EXPECT_EQ(f.rgb[3 * w], kUntouched);
    EXPECT_EQ(f.rgba[4 * w], kUntouched);
    EXPECT_EQ(f.packed.back(), kUntouched);
}

TEST(RowPixels, MonochromeBitsLeftmostInTheTopBit) {
    const Picture picture = pictureOf(PictureKind::Mono, 11, {{200, 0, 0}, {0, 0, 90}});
    // Eleven pixels take the whole first byte and the top 3 bits of the second, 011. The 5 bits
    // after them are set on purpose, so a converter that read too far would give extra ones.
    const std::vector<uint8_t> row = {0b10110001, 0b01111111, 0xFF}; // 5 bits and a byte past
    const Forms f = formsOf(picture, row);
    expectFormsOfIndexes(picture, f, {1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1});
    EXPECT_EQ(f.packed[0], 0b10110001);
    EXPECT_EQ(f.packed[1], 0b01100000); // the bits past the width cleared
}

TEST(RowPixels, FourBitIndexesHighNibbleFirst) {
    const Picture picture = pictureOf(PictureKind::Palette4, 5, greyRamp(16, 17));
    // The width of 5 ends in the middle of the third byte: 0x7E gives pixel 7, and its low nibble
    // E lies past the row.
    const std::vector<uint8_t> row = {0x0F, 0xA3, 0x7E, 0xFF};
    const Forms f = formsOf(picture, row);
    expectFormsOfIndexes(picture, f, {0, 15, 10, 3, 7});
    // The unused low nibble is cleared in the packed form, so 0x7E becomes 0x70 and the padding
    // doesn't depend on what was delivered.
    EXPECT_EQ(f.packed[2], 0x70);
}

TEST(RowPixels, EightBitIndexesAndTheOnesWithoutAColour) {
    // All 256 entries have a colour to show, but only the first 16 count as coloured. Index 16 is
    // thus converted like any other and still counted as uncoloured.
    const Picture picture = pictureOf(PictureKind::Palette8, 4, greyRamp(256, 1), 16);
    const std::vector<uint8_t> row = {0, 15, 16, 255, 200};
    const Forms f = formsOf(picture, row);
    expectFormsOfIndexes(picture, f, {0, 15, 16, 255});
    EXPECT_EQ(RowPixels(picture).uncolouredPixels(row.data()), 2u); // 16 and 255; not the 200 past
}

TEST(RowPixels, RgbAsDelivered) {
    const Picture picture = pictureOf(PictureKind::Rgb, 2, {});
    // Two pixels are six bytes; the 99 after them lies past the width.
    const std::vector<uint8_t> row = {10, 20, 30, 255, 128, 0, 99};
    const Forms f = formsOf(picture, row);
    EXPECT_EQ(std::vector<uint8_t>(f.rgb.begin(), f.rgb.begin() + 6),
              (std::vector<uint8_t>{10, 20, 30, 255, 128, 0}));
    EXPECT_EQ(std::vector<uint8_t>(f.rgba.begin(), f.rgba.begin() + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 255, 128, 0, 255}));
    EXPECT_EQ(f.grey[0], greyOf({10, 20, 30}));
    EXPECT_EQ(f.grey[1], greyOf({255, 128, 0}));
    EXPECT_EQ(f.rgba[8], kUntouched);
    // Without indexes there is nothing that could lack a colour, so the count is 0 whatever the
    // bytes are.
    EXPECT_EQ(RowPixels(picture).uncolouredPixels(row.data()), 0u);
}

// Every plane of chunky pixels arrives complemented: each byte shows as 255 - b.
TEST(RowPixels, ComplementedRgbShowsTheFilesColours) {
    Picture picture = pictureOf(PictureKind::Rgb, 2, {});
    picture.complementedRgb = true;
    // These are the complements of the colours in the test above: 255 - 245 = 10, 255 - 127 = 128,
    // and 0 becomes 255. The expected rows are therefore the same.
    const std::vector<uint8_t> row = {245, 235, 225, 0, 127, 255, 99};
    const Forms f = formsOf(picture, row);
    EXPECT_EQ(std::vector<uint8_t>(f.rgb.begin(), f.rgb.begin() + 6),
              (std::vector<uint8_t>{10, 20, 30, 255, 128, 0}));
    EXPECT_EQ(std::vector<uint8_t>(f.rgba.begin(), f.rgba.begin() + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 255, 128, 0, 255}));
    // Grey has to be taken after complementing. From the bytes as delivered, (0, 127, 255), it
    // would be the grey of another colour.
    EXPECT_EQ(f.grey[1], greyOf({255, 128, 0}));
    EXPECT_EQ(f.rgb[6], kUntouched);
}

TEST(RowPixels, AWidthOfZeroWritesNothing) {
    for (PictureKind kind :
         {PictureKind::Mono, PictureKind::Palette4, PictureKind::Palette8, PictureKind::Rgb}) {
        // Every kind gets the full palette, RGB too, so the width alone is what makes the row
        // empty.
        const Picture picture = pictureOf(kind, 0, greyRamp(256, 1));
        const Forms f = formsOf(picture, {0xFF});
        // At width 0 the buffers hold the spare pixel and nothing else, 4 bytes for this form.
        // Comparing whole vectors also checks the size, so the line below requires packedBytes()
        // to be 0 for each kind.
        EXPECT_EQ(f.rgba, std::vector<uint8_t>(4, kUntouched));
        EXPECT_EQ(f.packed, std::vector<uint8_t>(1, kUntouched));
    }
}

} // namespace
