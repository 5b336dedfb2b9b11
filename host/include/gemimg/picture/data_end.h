// Where a file's image data runs out. The module reads missing bytes as set bits and goes on to
// the last row, so a host learns which rows are the file's own only from the position the module
// will read from next, told (VwStreamTell, VwGetData) after each row: once it passes the file's
// size, the rows since it last moved within the file were decoded, at least in part, from bytes
// the file does not have. (The passes of a repeated row all start from the row's data, so the
// position stands still until its last pass.)
#ifndef GEMIMG_PICTURE_DATA_END_H
#define GEMIMG_PICTURE_DATA_END_H

#include <cstdint>
#include <optional>

namespace gemimg::picture {

class DataEndWatch {
  public:
    explicit DataEndWatch(uint64_t fileSize) : fileSize_(fileSize) {}

    // After each row: how many rows have been delivered, and the position told after the last.
    // Returns true once the data has run out.
    bool afterRow(uint32_t rowsDelivered, uint64_t position) {
        if (firstRowPastData_) return true;
        if (position > fileSize_) {
            firstRowPastData_ = rowsAtLastMove_ + 1;
            return true;
        }
        if (position != lastPosition_) rowsAtLastMove_ = rowsDelivered;
        lastPosition_ = position;
        return false;
    }

    // The first row (counting from 1) decoded from bytes the file does not have, once known.
    std::optional<uint32_t> firstRowPastData() const { return firstRowPastData_; }
    // The rows before it: all of them the file's own.
    uint32_t rowsOfTheFile() const { return rowsAtLastMove_; }

  private:
    uint64_t fileSize_;
    uint64_t lastPosition_ = 0;
    uint32_t rowsAtLastMove_ = 0;
    std::optional<uint32_t> firstRowPastData_;
};

} // namespace gemimg::picture

#endif
