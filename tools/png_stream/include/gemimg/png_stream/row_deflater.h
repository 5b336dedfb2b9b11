// The zlib stream of a PNG's filtered rows. zlib compresses them, all but runs of rows that each
// repeat a row within deflate's window or hold only zeros after their filter byte: those are
// written as copies (DeflateCopies), found by comparing whole rows instead of by zlib's search,
// which takes most of the time of a page of repeated lines or a large flat picture.
#ifndef GEMIMG_PNG_STREAM_ROW_DEFLATER_H
#define GEMIMG_PNG_STREAM_ROW_DEFLATER_H

#include <gemimg/png_stream/deflate_copies.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace gemimg::png_stream {

class RowDeflater {
  public:
    // Receives the stream as it is made, in order.
    using Sink = std::function<void(std::span<const uint8_t> bytes)>;

    // zlib's level (0, stored, to 9) and strategy for the rows it compresses. Throws
    // std::bad_alloc when zlib has no memory.
    RowDeflater(int level, int strategy, Sink sink);
    ~RowDeflater();
    RowDeflater(const RowDeflater &) = delete;
    RowDeflater &operator=(const RowDeflater &) = delete;

    // One filtered row, its filter byte first; `zeros` says every byte after it is 0.
    void addRow(std::span<const uint8_t> row, bool zeros);
    // The last block and the checksum.
    void finish();

  private:
    // A row that can be written as a copy: of the row `distance` bytes back, or (distance 0)
    // of zeros after its filter byte.
    struct Copy {
        uint32_t length;
        uint32_t distance;
        uint8_t filterByte;
    };
    // Runs shorter than this go to zlib: going over to copies and back costs zlib a block and
    // a look at the bytes it did not see, which a short run does not pay for.
    static constexpr std::size_t kShortestRun = 64 * 1024;
    static constexpr std::size_t kSeenRows = 4096;

    bool findCopy(std::span<const uint8_t> row, bool zeros, Copy &copy);
    void writeCopy(const Copy &copy);
    void startCopies();
    void endCopies();
    // Held rows that did not come to a run go to zlib.
    void compressHeld();
    void compress(std::span<const uint8_t> bytes, int flush);
    void remember(std::span<const uint8_t> row);
    // Brings the checksum up to the end of recent_.
    void updateChecksum();
    void deliver();

    z_stream zlib_{};
    int level_;
    Sink sink_;
    std::vector<uint8_t> out_; // made and not yet delivered
    std::vector<uint8_t> zlibOut_;
    DeflateCopies copies_{out_};
    bool copying_ = false;
    // The Adler-32 of the stream up to recent_'s first `checksummed_` bytes: it is brought up
    // to date a window at a time, which costs a tenth of doing it row by row.
    uint32_t adler_ = 1;
    std::size_t checksummed_ = 0;

    // The stream so far: its length, and its last bytes (at least a window's, once there are).
    uint64_t position_ = 0;
    std::vector<uint8_t> recent_;
    // Where rows of each hash began, to find a repeated row; the distance of the last repeat
    // is tried first, since repeats come in runs.
    struct Seen {
        uint64_t hash = 0;
        uint64_t start = 0;
        uint32_t length = 0;
    };
    std::vector<Seen> seen_;
    uint32_t lastDistance_ = 0;

    // Rows that can be copies, held until there are enough of them to be worth it.
    std::vector<Copy> held_;
    std::vector<uint8_t> heldBytes_;
};

} // namespace gemimg::png_stream

#endif
