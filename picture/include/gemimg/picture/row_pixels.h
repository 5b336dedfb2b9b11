// Delivered rows to pixels: each row as the module delivered it (rowBytes bytes, which may hold
// a byte past the width) becomes one value per pixel inside the width, in the form a host
// wants. Only the pixels inside the width are ever read or written.
#ifndef GEMIMG_PICTURE_ROW_PIXELS_H
#define GEMIMG_PICTURE_ROW_PIXELS_H

#include <gemimg/picture/picture.h>

#include <array>
#include <cstdint>
#include <vector>

namespace gemimg::picture {

class RowPixels {
  public:
    explicit RowPixels(const Picture &picture);

    uint32_t width() const { return width_; }

    // One index per pixel: the bit of a monochrome pixel, the 4- or 8-bit index of the others.
    // Not for Rgb pictures.
    void toIndexes(const uint8_t *row, uint8_t *out) const;
    // One grey level per pixel.
    void toGrey(const uint8_t *row, uint8_t *out) const;
    // Red, green and blue per pixel.
    void toRgb(const uint8_t *row, uint8_t *out) const;
    // Red, green, blue and 255 per pixel.
    void toRgba(const uint8_t *row, uint8_t *out) const;
    // The pixels bytes needed for packed output: width * bits / 8 rounded up, with the bits past
    // the last pixel cleared. Not for Rgb pictures.
    void toPacked(const uint8_t *row, uint8_t *out) const;
    std::size_t packedBytes() const;

    // Palette8: the pixels of the row whose index has no colour from the module.
    uint32_t uncolouredPixels(const uint8_t *row) const;

  private:
    // Colours a whole delivered byte at a time: its pixels' `Channels` bytes each, from a table
    // of every byte value, then the pixels of a last, partial byte one by one.
    template <std::size_t Channels> void expand(const uint8_t *row, uint8_t *out) const;

    PictureKind kind_;
    uint32_t width_;
    uint8_t rgbFlip_; // XORed into every RGB byte: 0xFF where the bytes come complemented
    std::size_t colouredIndexes_;
    std::array<std::array<uint8_t, 4>, 256> rgba_{};
    std::array<uint8_t, 256> greys_{};
    // The pixels of each byte value as RGB and RGBA: 8 of a monochrome byte, 2 of a 4-bit one.
    // Empty for the other kinds.
    std::vector<uint8_t> byteRgb_;
    std::vector<uint8_t> byteRgba_;
};

} // namespace gemimg::picture

#endif
