// Reference model of what the module delivers for a coded image: a plain, direct statement of
// the decoding rules, kept free of the module's code so the two can be compared.
#ifndef GEMIMG_TESTS_SUPPORT_GEM_REFERENCE_H
#define GEMIMG_TESTS_SUPPORT_GEM_REFERENCE_H

#include "gem_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::testsupport {

// One finished row as the file codes it.
struct CodedRow {
    // File bytes of each part: one part of rowBytes bytes on the byte path, four plane rows of
    // partBytes each on the planar path (plane 1 first).
    std::vector<std::vector<uint8_t>> parts;
    // When set, a scan-line run with this count is written before part repeatAtPart.
    std::optional<uint8_t> repeat;
    uint32_t repeatAtPart = 0;
    bool operator==(const CodedRow &) const = default;
};

struct GemImage {
    GemHeader header;
    std::vector<CodedRow> rows;
};

using Rows = std::vector<std::vector<uint8_t>>;

// Throws std::invalid_argument unless row has the parts, part lengths and repeatAtPart the
// header's layout needs.
void requireRowShape(const GemHeader &header, const CodedRow &row);

// Every byte inverted: how the decoder turns file bytes into delivered bytes.
std::vector<uint8_t> complemented(std::span<const uint8_t> bytes);

// The delivered row one coded row finishes into. Byte path: the part complemented. Planar path:
// for each pixel column, nibble bit k is the complement of that column's bit in plane k+1, the
// left pixel in the high nibble. Throws std::invalid_argument for parts of the wrong shape.
std::vector<uint8_t> decodedRow(const GemHeader &header, const CodedRow &row);

// The `height` rows an uninterrupted decode delivers: each coded row once, or `repeat` times;
// with 8 planes every second finished row dropped with all its passes; after the coded rows,
// rows of 0x00, as the bytes past the end of a file decode. The words of a header longer than 9
// words are skipped; headerWords must count them.
Rows expectedRows(const GemImage &image);

// The delivered planar row for 4-bit pixel values given per column: byte i holds pixels 2i and
// 2i+1 as complemented nibbles. Columns past the given pixels take the value pad.
std::vector<uint8_t> expectedPlanarRow(const GemHeader &header, std::span<const uint8_t> pixels,
                                       uint8_t pad = 0);

// Rows of every plane (everyPlaneOf(header) in gem_layout.h is not None). A coded scan line's
// parts are then the file bytes of each plane row, plane 1 first, or of its one part of chunky
// pixels (everyPlanePartsOf, everyPlanePartBytesOf). Throws std::invalid_argument for parts of
// the wrong shape.
void requireEveryPlaneShape(const GemHeader &header, const CodedRow &row);

// The delivered row of one such scan line, everyPlaneRowBytesOf(header) bytes. Indexed: byte x
// is 2^n - 1 - v for the value v of pixel x over the n planes (plane k + 1 giving bit k). Chunky
// pixels: the complements of each pixel's red, green and blue, 5- and 6-bit channels widened to
// 8 bits by repeating their top bits below them. Either way the byte past the width's pixels,
// when the width is not a multiple of 8, is that of the pixel at index `width` (for chunky
// pixels its red), which the padded part holds.
std::vector<uint8_t> everyPlaneRow(const GemHeader &header, const CodedRow &row);

// The `height` rows an uninterrupted decode with every plane delivers: each coded row once or
// `repeat` times, no row ever dropped, then rows of 0x00 past the coded rows.
Rows expectedEveryPlaneRows(const GemImage &image);

} // namespace gemimg::testsupport

#endif
