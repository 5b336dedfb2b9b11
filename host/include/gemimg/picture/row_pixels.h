// Delivered rows to pixels: each row as the module delivered it (rowBytes bytes, which may hold
// a byte past the width) becomes one value per pixel inside the width, in the form a host
// wants. Only the pixels inside the width are ever read or written.
#ifndef GEMIMG_PICTURE_ROW_PIXELS_H
#define GEMIMG_PICTURE_ROW_PIXELS_H

#include <gemimg/picture/picture.h>

#include <array>
#include <cstdint>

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
    PictureKind kind_;
    uint32_t width_;
    std::size_t colouredIndexes_;
    std::array<Rgb, 256> colours_{};
    std::array<uint8_t, 256> greys_{};
};

} // namespace gemimg::picture

#endif
