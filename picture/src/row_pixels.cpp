/*
 * Converts delivered rows, either packed palette indexes or three-byte colour, into indexes, grey,
 * RGB, RGBA or a packed row with its padding cleared. The constructor works out the colour and
 * grey of the palette entries and, where a byte holds several pixels, the colours of all 256 byte
 * values. The conversions are const and only read those tables, so they can be called in any
 * order, one row at a time.
 */
#include <gemimg/picture/row_pixels.h>

#include <cstring>

namespace gemimg::picture {

namespace {

// Pixels in one delivered byte: 8 monochrome, 2 of 4 bits, 1 of 8 bits.
uint32_t pixelsPerByte(PictureKind kind) {
    return kind == PictureKind::Mono ? 8 : kind == PictureKind::Palette4 ? 2 : 1;
}

// The index of pixel `n` of a delivered byte, leftmost first.
uint8_t indexInByte(PictureKind kind, uint8_t byte, uint32_t n) {
    if (kind == PictureKind::Mono) return (byte >> (7 - n)) & 1;
    // The high four bits are the left pixel: 0x3C gives 3, then 12.
    if (kind == PictureKind::Palette4) return n == 0 ? byte >> 4 : byte & 0x0F;
    return byte;
}

} // namespace

// The flip is XORed into each channel, so 0xFF inverts it and 0 leaves it as it was.
RowPixels::RowPixels(const Picture &picture)
    : kind_(picture.kind), width_(picture.width),
      rgbFlip_(picture.complementedRgb ? uint8_t{0xFF} : uint8_t{0}),
      colouredIndexes_(picture.colouredIndexes) {
    for (std::size_t i = 0; i < picture.palette.size() && i < rgba_.size(); ++i) {
        const Rgb &c = picture.palette[i];
        rgba_[i] = {c.red, c.green, c.blue, 255};
        greys_[i] = greyOf(c);
    }
    // Palette8 looks its single pixel up in rgba_ directly, and Rgb has no indexes, so neither
    // needs the byte tables.
    if (kind_ != PictureKind::Mono && kind_ != PictureKind::Palette4) return;
    const uint32_t perByte = pixelsPerByte(kind_);
    byteRgb_.resize(std::size_t{256} * perByte * 3);
    byteRgba_.resize(std::size_t{256} * perByte * 4);
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t n = 0; n < perByte; ++n) {
            const uint8_t index = indexInByte(kind_, static_cast<uint8_t>(byte), n);
            // For Palette4, byte 0x3C is 60, so its two RGB pixels start at (60 * 2 + 0) * 3 = 360
            // and at 363.
            std::memcpy(&byteRgb_[(byte * perByte + n) * 3], &rgba_[index], 3);
            std::memcpy(&byteRgba_[(byte * perByte + n) * 4], &rgba_[index], 4);
        }
    }
}

// Rgb rows have no indexes, so out is left untouched for them.
void RowPixels::toIndexes(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Rgb) return;
    if (kind_ == PictureKind::Palette8) {
        std::memcpy(out, row, width_);
        return;
    }
    const uint32_t perByte = pixelsPerByte(kind_);
    for (uint32_t x = 0; x < width_; ++x)
        out[x] = indexInByte(kind_, row[x / perByte], x % perByte);
}

void RowPixels::toGrey(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Rgb) {
        for (uint32_t x = 0; x < width_; ++x, row += 3)
            out[x] = greyOf({static_cast<uint8_t>(row[0] ^ rgbFlip_),
                             static_cast<uint8_t>(row[1] ^ rgbFlip_),
                             static_cast<uint8_t>(row[2] ^ rgbFlip_)});
        return;
    }
    // The indexes go into out first and are then replaced in place by their greys, which saves a
    // scratch row.
    toIndexes(row, out);
    for (uint32_t x = 0; x < width_; ++x)
        out[x] = greys_[out[x]];
}

namespace {

// Whole delivered bytes of `PerByte` pixels each, `Channels` bytes a pixel, from the table of
// every byte value; sizes known when compiled, so each copy is a few stores.
template <std::size_t Channels, uint32_t PerByte>
uint8_t *expandWholeBytes(const uint8_t *row, uint32_t bytes, const uint8_t *table, uint8_t *out) {
    constexpr std::size_t kBytePixels = std::size_t{PerByte} * Channels;
    for (uint32_t i = 0; i < bytes; ++i, out += kBytePixels)
        std::memcpy(out, table + row[i] * kBytePixels, kBytePixels);
    return out;
}

} // namespace

// Rgb rows must be handled before this call, since every kind but Palette8 is read here through
// the byte tables.
template <std::size_t Channels> void RowPixels::expand(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Palette8) {
        for (uint32_t x = 0; x < width_; ++x, out += Channels)
            std::memcpy(out, rgba_[row[x]].data(), Channels);
        return;
    }
    const uint32_t perByte = pixelsPerByte(kind_);
    const uint8_t *table = Channels == 3 ? byteRgb_.data() : byteRgba_.data();
    const uint32_t wholeBytes = width_ / perByte;
    out = kind_ == PictureKind::Mono ? expandWholeBytes<Channels, 8>(row, wholeBytes, table, out)
                                     : expandWholeBytes<Channels, 2>(row, wholeBytes, table, out);
    // The last byte may be only partly used: 13 Mono pixels are one whole byte and five pixels of
    // row[1]. Copying its full table entry would write three pixels past the row.
    for (uint32_t n = 0; n < width_ % perByte; ++n, out += Channels)
        std::memcpy(out, rgba_[indexInByte(kind_, row[wholeBytes], n)].data(), Channels);
}

void RowPixels::toRgb(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Rgb) {
        const std::size_t bytes = std::size_t{3} * width_;
        if (rgbFlip_ == 0) {
            std::memcpy(out, row, bytes);
        } else {
            // Inverting every bit gives the same result as the XOR with 0xFF used by toGrey and
            // toRgba.
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = static_cast<uint8_t>(~row[i]);
        }
        return;
    }
    expand<3>(row, out);
}

void RowPixels::toRgba(const uint8_t *row, uint8_t *out) const {
    if (kind_ == PictureKind::Rgb) {
        for (uint32_t x = 0; x < width_; ++x, row += 3, out += 4) {
            out[0] = static_cast<uint8_t>(row[0] ^ rgbFlip_);
            out[1] = static_cast<uint8_t>(row[1] ^ rgbFlip_);
            out[2] = static_cast<uint8_t>(row[2] ^ rgbFlip_);
            out[3] = 255;
        }
        return;
    }
    expand<4>(row, out);
}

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
    // The product is taken in 64 bits so that a large width cannot wrap.
    const uint32_t usedBits = static_cast<uint32_t>((static_cast<uint64_t>(width_) * bits) % 8);
    // Clears the unused low bits of the last byte: 13 Mono pixels use 5 bits of the second byte,
    // and 0xFF00 >> 5 cut to a byte is 0xF8, which keeps the top five.
    if (bytes > 0 && usedBits != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> usedBits);
}

// Counts pixels whose index is colouredIndexes_ or higher: with a value of 16, index 15 is not
// counted and 16 is. Kinds other than Palette8 report 0.
uint32_t RowPixels::uncolouredPixels(const uint8_t *row) const {
    if (kind_ != PictureKind::Palette8) return 0;
    uint32_t count = 0;
    for (uint32_t x = 0; x < width_; ++x)
        count += row[x] >= colouredIndexes_ ? 1 : 0;
    return count;
}

} // namespace gemimg::picture
