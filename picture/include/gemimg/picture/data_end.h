// Where a file's image data runs out. The module reads missing bytes as set bits and goes on to
// the last row, so a host that pauses after every row learns which rows are the file's own from
// the position the module will read from next, told (VwStreamTell, VwGetData) after each row:
// once it passes the file's size, the row just delivered was decoded, at least in part, from bytes
// the file does not have, and so was every earlier pass of it. The passes of a repeated row are
// the same bytes, and between them the position told is where the row's data starts; the row
// before them may end at that very position (or, in 8-plane files, before the dropped row between
// them), so the passes are told apart from it by their bytes. A row that happens to equal the
// passes after it is counted with them: the watch may name a row too early, never too late.
#ifndef GEMIMG_PICTURE_DATA_END_H
#define GEMIMG_PICTURE_DATA_END_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::picture {

class DataEndWatch {
  public:
    explicit DataEndWatch(uint64_t fileSize) : fileSize_(fileSize) {}

    // Where watching starts when not at the data's start: after `rowsDelivered` rows known to be
    // the file's own, at the position told after them.
    void startAfter(uint32_t rowsDelivered, uint64_t position);

    // After each row: how many rows have been delivered, the position told after the last, and
    // its bytes as delivered. Returns true once the data has run out.
    bool afterRow(uint32_t rowsDelivered, uint64_t position, std::span<const uint8_t> row);

    // The first row (counting from 1) decoded from bytes the file does not have, once known.
    std::optional<uint32_t> firstRowPastData() const { return firstRowPastData_; }
    // The rows known to be the file's own: those before the first row past the data once it is
    // known, else every row watched so far.
    uint32_t rowsOfTheFile() const {
        return firstRowPastData_ ? *firstRowPastData_ - 1 : rowsDelivered_;
    }

  private:
    uint64_t fileSize_;
    uint32_t rowsDelivered_ = 0;
    // The position told after the latest rows, and how many of them in a row, up to the latest,
    // have the latest row's bytes.
    uint64_t position_ = 0;
    uint32_t samePasses_ = 0;
    std::vector<uint8_t> lastRow_;
    std::optional<uint32_t> firstRowPastData_;
};

} // namespace gemimg::picture

#endif
