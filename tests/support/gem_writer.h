// Builds GEM raster files for tests: coded rows in, file bytes out, in a choice of encodings.
// Together with gem_items.h (single items) and gem_reference.h (the rows a decode must deliver)
// it is everything a test needs to make its own fixtures.
#ifndef GEMIMG_TESTS_SUPPORT_GEM_WRITER_H
#define GEMIMG_TESTS_SUPPORT_GEM_WRITER_H

#include "gem_items.h"
#include "gem_layout.h"
#include "gem_reference.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace gemimg::testsupport {

enum class Strategy {
    Greedy,         // solid runs for 0x00 and 0xFF bytes, bit strings between runs of two or more
    BitStringsOnly, // every byte inside a bit string of up to 255 bytes
    PatternRuns,    // pattern runs of patternLength bytes wherever the pattern repeats, else Greedy
    Mixed,          // a random item at each step, seeded: runs, bit strings and pattern runs of
                    // random lengths, and items that write nothing (empty bit strings, pattern
                    // runs of count 0 inside a row)
};

struct EncodeOptions {
    Strategy strategy = Strategy::Greedy;
    uint32_t seed = 1; // for Mixed
};

// The items of one part, never crossing its end. A pattern run at the part's start has a
// nonzero count, so it cannot read as a scan-line run. An empty part gets one empty bit string,
// which finishes a row of length 0. Mixed draws its choices from random.
void encodePart(ItemWriter &out, std::span<const uint8_t> part, uint16_t patternLength,
                Strategy strategy, std::mt19937 &random);

// The data items of every row, scan-line runs included. Throws std::invalid_argument for parts
// of the wrong shape, or for a scan-line run in a row of length 0 (it would finish a row itself).
std::vector<uint8_t> encodeData(const GemImage &image, const EncodeOptions &options = {});
// headerBytes() followed by encodeData().
std::vector<uint8_t> encodeFile(const GemImage &image, const EncodeOptions &options = {});

// Each run of identical consecutive rows without a scan-line run becomes one row with a
// scan-line run counting them (at most 255). Leaves the delivered rows unchanged except with
// 8 planes, where it changes which finished rows are dropped.
std::vector<CodedRow> withScanLineRuns(const std::vector<CodedRow> &rows);

// A byte-path row from its file bytes.
CodedRow byteRow(std::vector<uint8_t> fileBytes);

// The coded rows of one planar scan line from pixel values given per column: plane k+1 holds
// bit k of each value. Four planes give one row; eight planes give two, planes 1 to 4 (bits 0
// to 3) and planes 5 to 8 (bits 4 to 7), the second of which the decoder drops. Columns past
// the given pixels, up to the plane rows' end, take the value pad.
std::vector<CodedRow> planarScanLine(const GemHeader &header, std::span<const uint8_t> pixels,
                                     uint8_t pad = 0);

// Rows of the right shape for the header with varied content: runs of 0x00 and 0xFF, repeating
// patterns of patternLength, random bytes, and now and then a copy of the previous row.
std::vector<CodedRow> randomRows(const GemHeader &header, uint32_t count, uint32_t seed);

// Files of every plane (everyPlaneOf(header) in gem_layout.h is not None): headerBytes() and
// the data items of rows shaped as requireEveryPlaneShape() asks, scan-line runs included.
std::vector<uint8_t> encodeEveryPlaneFile(const GemImage &image, const EncodeOptions &options = {});

// The coded scan line of pixel values with every plane: the plane rows of the values' bits
// (plane k + 1 holds bit k), or the chunky part of the values as stored pixels (the low 16, 24
// or 32 bits, big-endian). Columns past the given pixels, up to the part's end, take pad.
CodedRow everyPlaneScanLine(const GemHeader &header, std::span<const uint32_t> pixels,
                            uint32_t pad = 0);

// Rows of every-plane shape for the header with varied content, as randomRows() makes.
std::vector<CodedRow> randomEveryPlaneRows(const GemHeader &header, uint32_t count, uint32_t seed);

} // namespace gemimg::testsupport

#endif
