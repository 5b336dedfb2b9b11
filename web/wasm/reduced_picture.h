// A picture made smaller as its rows arrive, for thumbnails: each pixel of the reduced picture
// is the average of the box of source pixels that falls on it, so thin lines of a scan come out
// as greys rather than vanishing. Only one row of sums is held besides the result.
#ifndef GEMIMG_WEB_REDUCED_PICTURE_H
#define GEMIMG_WEB_REDUCED_PICTURE_H

#include <cstdint>
#include <vector>

namespace gemimg::web {

class ReducedPicture {
  public:
    // width and height are taken within 1 and the source's (a picture is never enlarged).
    ReducedPicture(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // The next source row, as RGBA of sourceWidth pixels.
    void addRow(const uint8_t *rgba);
    // No more rows come: the row the last ones fell in is finished from what it has.
    void finish();

    // RGBA of width * height pixels; rows not finished yet are transparent.
    const uint8_t *pixels() const { return pixels_.data(); }
    // The rows finished, from the top.
    uint32_t rowsDone() const { return rowsDone_; }

  private:
    void finishRow();

    uint32_t sourceWidth_;
    uint32_t sourceHeight_;
    uint32_t width_;
    uint32_t height_;
    std::vector<uint32_t> columnOf_; // the reduced column of each source column
    std::vector<uint64_t> sums_;     // red, green, blue, alpha of each reduced column
    std::vector<uint32_t> counts_;   // source pixels summed into each reduced column
    std::vector<uint8_t> pixels_;
    uint32_t sourceRows_ = 0;
    uint32_t rowsDone_ = 0;
};

} // namespace gemimg::web

#endif
