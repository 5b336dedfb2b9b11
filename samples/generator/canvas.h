// A small drawing surface for the sample pictures: one value per pixel (a grey level, a palette
// index or a packed colour), with shapes and a 5 x 7 letter font.
#ifndef GEMIMG_SAMPLES_CANVAS_H
#define GEMIMG_SAMPLES_CANVAS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gemimg::samples {

class Canvas {
  public:
    Canvas(uint32_t width, uint32_t height, uint32_t background);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels_[y * width_ + x]; }
    // Points outside the canvas are ignored.
    void set(int x, int y, uint32_t value);

    void fillRect(int x, int y, int w, int h, uint32_t value);
    void frameRect(int x, int y, int w, int h, uint32_t value);
    void fillDisc(int cx, int cy, int radius, uint32_t value);
    // The pixels between the two radii.
    void fillRing(int cx, int cy, int inner, int outer, uint32_t value);
    void fillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t value);
    // A straight stroke `thickness` pixels wide.
    void line(int x0, int y0, int x1, int y1, int thickness, uint32_t value);
    // Capital letters, digits, space and '-', each cell 6 x 8 pixels times scale.
    void text(int x, int y, const std::string &words, int scale, uint32_t value);
    // Sets every pixel to paint(x, y).
    void paint(const std::function<uint32_t(uint32_t x, uint32_t y)> &paint);

  private:
    uint32_t width_;
    uint32_t height_;
    std::vector<uint32_t> pixels_;
};

} // namespace gemimg::samples

#endif
