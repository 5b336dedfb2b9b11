#include <gemimg/picture/data_end.h>

#include <algorithm>

namespace gemimg::picture {

void DataEndWatch::startAfter(uint32_t rowsDelivered, uint64_t position) {
    rowsDelivered_ = rowsDelivered;
    position_ = position;
    samePasses_ = 0;
    lastRow_.clear();
}

bool DataEndWatch::afterRow(uint32_t rowsDelivered, uint64_t position,
                            std::span<const uint8_t> row) {
    if (firstRowPastData_) return true;
    const bool sameBytes =
        samePasses_ > 0 && std::equal(row.begin(), row.end(), lastRow_.begin(), lastRow_.end());
    rowsDelivered_ = rowsDelivered;
    if (position > fileSize_) {
        // This row read past the end; so did the passes of it told at one position before it.
        firstRowPastData_ = rowsDelivered - (sameBytes ? samePasses_ : 0);
        return true;
    }
    if (position == position_ && sameBytes) {
        ++samePasses_;
    } else {
        samePasses_ = 1;
        lastRow_.assign(row.begin(), row.end());
    }
    position_ = position;
    return false;
}

} // namespace gemimg::picture
