/*
 * Decodes an image through a fresh stream per call and folds the delivered rows into a checksum,
 * so that reading them is part of the measured work.
 */
#include "decode_case.h"

#include <cstring>

namespace gemimg::bench {

void RowSink::take(const uint8_t *row, std::size_t length) {
    uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // Copied because a row need not be 8-byte aligned.
        std::memcpy(&word, row + i, 8);
        sum ^= word;
    }
    // A length of 620 leaves 4 bytes here after 77 words.
    for (; i < length; ++i)
        sum ^= row[i];
    // The volatile store keeps the compiler from dropping the loops above.
    checksum_ = checksum_ ^ sum;
    bytes_ += length;
}

namespace {

// The every-plane request of a host that always wants every plane.
int32_t grantEveryPlane(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 1;
}

} // namespace

bool decodeOnce(const host::Module &module, testhost::MemoryFile &file, RowSink &sink,
                bool everyPlane) {
    const testhost::StreamOptions options{.recordCalls = false, .recordRows = false};
    testhost::Stream stream(module, file, &sink, options);
    if (everyPlane)
        module.routines().VwSetSoRtn(SoIdEveryPlane, reinterpret_cast<VwRoutine>(&grantEveryPlane),
                                     stream.proc());
    const bool opened = stream.open().status == VwOk;
    if (opened) {
        stream.section();
        stream.readAll();
    }
    // Callers decode the same file repeatedly, so its record must not grow.
    file.clearCalls();
    return opened;
}

} // namespace gemimg::bench
