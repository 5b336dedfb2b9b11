// Decoding one benchmark image through the host library into a sink that reads every byte.
#pragma once

#include "bench_images.h"

#include <gemimg/host/module.h>
#include <gemimg/testhost/memory_file.h>
#include <gemimg/testhost/stream.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace gemimg::bench {

// Reads every byte of every row it is given, as a host that uses the rows would; and, as a
// document viewer would, may pause the stream after every row (the next call goes on).
class RowSink final : public testhost::StreamListener {
  public:
    explicit RowSink(bool pauseAfterEveryRow = false) : pause_(pauseAfterEveryRow) {}
    void onRow(std::span<const uint8_t> row) override { take(row.data(), row.size()); }
    int32_t onNotify(int32_t kind) override { return pause_ && kind == NotifyRowDone ? 1 : 0; }
    void take(const uint8_t *row, std::size_t length);

    uint64_t bytes() const { return bytes_; }

  private:
    bool pause_;
    volatile uint64_t checksum_ = 0;
    uint64_t bytes_ = 0;
};

// Opens, sections and reads the whole image once. The host library keeps no log of the calls,
// so that only the module and the sink do work per row; with `everyPlane`, the host asks for
// every plane. Returns false when the module does not open the file.
bool decodeOnce(const host::Module &module, testhost::MemoryFile &file, RowSink &sink,
                bool everyPlane = false);

} // namespace gemimg::bench
