/*
 * Converts one delivered row at a time into indexes, grey, RGB, RGBA or packed form. The
 * constructor copies the picture's palette into lookup tables, and the conversions only read them,
 * so rows can be converted in any order. Callers must pass a row and an output buffer long enough
 * for the picture's width, as no method checks them.
 */
#include <gemimg/picture/row_pixels.h>

#include <cstring>

namespace gemimg::picture {

RowPixels::RowPixels(const Picture &picture)
    : kind_(picture.kind), width_(picture.width), colouredIndexes_(picture.colouredIndexes) {
    // Bounded by both sizes, so a short palette leaves the remaining table entries at their
    // initial value. Greys are worked out once here, which makes toGrey a plain lookup for indexed
    // kinds.
    for (std::size_t i = 0; i < picture.palette.size() && i < colours_.size(); ++i) {
        colours_[i] = picture.palette[i];
        greys_[i] = greyOf(picture.palette[i]);
    }
}

void RowPixels::toIndexes(const uint8_t *row, uint8_t *out) const {
    switch (kind_) {
    case PictureKind::Mono:
        // The leftmost pixel is the top bit: pixel 10 is bit 5 of byte 1.
        for (uint32_t x = 0; x < width_; ++x)
            out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        break;
    case PictureKind::Palette4:
        // The left pixel of a pair is the high nibble: pixel 5 is the low half of byte 2.
        for (uint32_t x = 0; x < width_; ++x)
            out[x] = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        break;
    case PictureKind::Palette8:
        std::memcpy(out, row, width_);
        break;
    // RGB pixels have no index, so out is left untouched.
    case PictureKind::Rgb:
        break;
    }
}

void RowPixels::toGrey(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Rgb) {
        for (uint32_t x = 0; x < width_; ++x, row += 3)
            out[x] = greyOf({row[0], row[1], row[2]});
        return;
    }
    // out holds the indexes first, then each is replaced in place by its grey.
    toIndexes(row, out);
    for (uint32_t x = 0; x < width_; ++x)
        out[x] = greys_[out[x]];
}

void RowPixels::toRgb(const uint8_t *row, uint8_t *out) const {
    switch (kind_) {
    case PictureKind::Mono:
        for (uint32_t x = 0; x < width_; ++x, out += 3) {
            const Rgb &c = colours_[(row[x / 8] >> (7 - x % 8)) & 1];
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
        break;
    case PictureKind::Palette4:
        for (uint32_t x = 0; x < width_; ++x, out += 3) {
            const Rgb &c = colours_[(x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F];
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
        break;
    case PictureKind::Palette8:
        for (uint32_t x = 0; x < width_; ++x, out += 3) {
            const Rgb &c = colours_[row[x]];
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
        break;
    case PictureKind::Rgb:
        // Multiplying as size_t keeps a large width from wrapping at 32 bits where size_t is
        // wider.
        std::memcpy(out, row, std::size_t{3} * width_);
        break;
    }
}

void RowPixels::toRgba(const uint8_t *row, uint8_t *out) const {
    // Built from the RGB form in place, from the last pixel back, so no second buffer is needed.
    toRgb(row, out);
    for (uint32_t x = width_; x-- > 0;) {
        // Alpha goes first and red last because the two forms overlap: pixel 1 moves from bytes 3
        // to 5 to bytes 4 to 6, and writing red first would destroy its green.
        out[4 * x + 3] = 255;
        out[4 * x + 2] = out[3 * x + 2];
        out[4 * x + 1] = out[3 * x + 1];
        out[4 * x] = out[3 * x];
    }
}

// Rounds up to whole bytes: 10 monochrome pixels take 2.
std::size_t RowPixels::packedBytes() const {
    uint32_t bits = 8;
    if (kind_ == PictureKind::Mono) bits = 1;
    if (kind_ == PictureKind::Palette4) bits = 4;
    return (static_cast<std::size_t>(width_) * bits + 7) / 8;
}

void RowPixels::toPacked(const uint8_t *row, uint8_t *out) const {
    const std::size_t bytes = packedBytes();
    std::memcpy(out, row, bytes);
    const uint32_t bits = kind_ == PictureKind::Mono ? 1 : kind_ == PictureKind::Palette4 ? 4 : 8;
    const uint32_t usedBits = static_cast<uint32_t>((static_cast<uint64_t>(width_) * bits) % 8);
    // Clears the padding bits after the last pixel. With 10 monochrome pixels usedBits is 2 and
    // the mask's low byte is 0xC0, which keeps the top two bits.
    if (bytes > 0 && usedBits != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> usedBits);
}

// Counts pixels whose index the module gave no colour, such as 16 and above when it sent 16; other
// kinds report 0.
uint32_t RowPixels::uncolouredPixels(const uint8_t *row) const {
    if (kind_ != PictureKind::Palette8) return 0;
    uint32_t count = 0;
    for (uint32_t x = 0; x < width_; ++x)
        count += row[x] >= colouredIndexes_ ? 1 : 0;
    return count;
}

} // namespace gemimg::picture
