/*
 * Averages source rows into a smaller picture. addRow() adds to the sums of the current reduced
 * row; once a source row falls in the next one, finishRow() turns the sums into pixels and zeroes
 * them. finish() closes a partly filled row when the source stops early.
 */
#include "reduced_picture.h"

#include <algorithm>

namespace gemimg::web {

ReducedPicture::ReducedPicture(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                               uint32_t height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight),
      width_(std::clamp<uint32_t>(width, 1, std::max<uint32_t>(sourceWidth, 1))),
      height_(std::clamp<uint32_t>(height, 1, std::max<uint32_t>(sourceHeight, 1))),
      columnOf_(sourceWidth), sums_(std::size_t{4} * width_), counts_(width_),
      pixels_(std::size_t{4} * width_ * height_) {
    // Five columns reduced to two map to 0, 0, 0, 1, 1.
    for (uint32_t x = 0; x < sourceWidth_; ++x)
        columnOf_[x] = static_cast<uint32_t>(uint64_t{x} * width_ / sourceWidth_);
}

void ReducedPicture::addRow(const uint8_t *rgba) {
    if (sourceRows_ >= sourceHeight_) return;
    // Source row y falls in reduced row y * height / sourceHeight.
    const auto row = static_cast<uint32_t>(uint64_t{sourceRows_} * height_ / sourceHeight_);
    // height_ never exceeds sourceHeight_ here, so the row advances by at most one and a single
    // finishRow() is enough.
    if (row != rowsDone_) finishRow();
    for (uint32_t x = 0; x < sourceWidth_; ++x, rgba += 4) {
        uint64_t *sum = &sums_[std::size_t{4} * columnOf_[x]];
        sum[0] += rgba[0];
        sum[1] += rgba[1];
        sum[2] += rgba[2];
        sum[3] += rgba[3];
        ++counts_[columnOf_[x]];
    }
    ++sourceRows_;
    // No later row would close the last one.
    if (sourceRows_ == sourceHeight_) finishRow();
}

void ReducedPicture::finish() {
    // Source column 0 falls in reduced column 0, so its count shows whether sums are pending.
    if (counts_[0] != 0) finishRow();
}

void ReducedPicture::finishRow() {
    if (rowsDone_ >= height_) return;
    uint8_t *out = &pixels_[std::size_t{4} * width_ * rowsDone_];
    for (uint32_t x = 0; x < width_; ++x) {
        // Half the count is added to round to nearest: a sum of 5 over 2 pixels gives 3.
        const uint64_t count = counts_[x];
        for (std::size_t c = 0; c < 4; ++c) {
            uint64_t &sum = sums_[4 * x + c];
            *out++ = count == 0 ? 0 : static_cast<uint8_t>((sum + count / 2) / count);
            sum = 0;
        }
        counts_[x] = 0;
    }
    ++rowsDone_;
}

} // namespace gemimg::web
