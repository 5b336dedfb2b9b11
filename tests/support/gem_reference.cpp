/*
 * Computes, from coded rows held in memory, the rows a decoder should deliver. Two parallel sets
 * do this, one for the default layouts, ending in expectedRows(), and one for every plane, ending
 * in expectedEveryPlaneRows(). In each set the rows function walks the coded rows, has each one
 * checked and decoded by the row function, applies the repeat count, and fills up to the header's
 * height. Results depend only on the arguments, since nothing is kept between calls.
 */
#include "gem_reference.h"

#include <stdexcept>
#include <string>

namespace gemimg::testsupport {
void requireRowShape(const GemHeader &header, const CodedRow &row) {
    if (row.parts.size() != partsPerRowOf(header))
        throw std::invalid_argument("coded row has " + std::to_string(row.parts.size()) +
                                    " parts, the layout needs " +
                                    std::to_string(partsPerRowOf(header)));
    for (const auto &part : row.parts)
        if (part.size() != partBytesOf(header))
            throw std::invalid_argument("coded part has " + std::to_string(part.size()) +
                                        " bytes, the layout needs " +
                                        std::to_string(partBytesOf(header)));
    // On the byte path, with its single part, only repeatAtPart 0 passes. Without a repeat the
    // field is ignored.
    if (row.repeat && row.repeatAtPart >= row.parts.size())
        throw std::invalid_argument("repeatAtPart names a part the row does not have");
}

namespace {

bool planeBit(const std::vector<uint8_t> &plane, uint32_t column) {
    // The leftmost column is the top bit: column 10 reads byte 1, shifted right by 5.
    return ((plane[column / 8] >> (7 - column % 8)) & 1) != 0;
}

} // namespace

std::vector<uint8_t> complemented(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes)
        out.push_back(static_cast<uint8_t>(~b));
    return out;
}

std::vector<uint8_t> decodedRow(const GemHeader &header, const CodedRow &row) {
    requireRowShape(header, row);
    if (layoutOf(header) != Layout::Planar16) return complemented(row.parts[0]);

    std::vector<uint8_t> out(rowBytesOf(header), 0);
    // Each output byte holds two pixels, so the columns run to twice the row length, which can
    // pass the width. Width 9 gives 5 bytes and 10 columns, which the 2-byte planes cover.
    for (uint32_t column = 0; column < 2 * out.size(); ++column) {
        uint8_t nibble = 0;
        // The nibble collects the planes whose file bit is clear, so a column set only in parts[0]
        // gives 0xE.
        for (uint32_t k = 0; k < 4; ++k)
            if (!planeBit(row.parts[k], column)) nibble |= static_cast<uint8_t>(1u << k);
        out[column / 2] |= column % 2 == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
    }
    return out;
}

Rows expectedRows(const GemImage &image) {
    const GemHeader &header = image.header;
    // Depends on the plane count alone, so a 9-word header with 8 planes drops alternate rows too.
    const bool skipAlternate = header.planes == 8;
    bool delivered = false; // the phase: finished rows alternate delivered, dropped
    Rows out;
    for (const CodedRow &row : image.rows) {
        // Rows past the height are not decoded, so their shape goes unchecked here.
        if (out.size() >= header.height) break;
        const std::vector<uint8_t> decoded = decodedRow(header, row);
        // The phase flips once per coded row, before the repeat count is looked at: the first row
        // is kept, the second dropped with its repeats, the third kept.
        delivered = !delivered;
        if (skipAlternate && !delivered) continue;
        const uint32_t passes = row.repeat && *row.repeat > 1 ? *row.repeat : 1;
        for (uint32_t pass = 0; pass < passes && out.size() < header.height; ++pass)
            out.push_back(decoded);
    }
    while (out.size() < header.height)
        out.emplace_back(rowBytesOf(header), 0x00);
    return out;
}

std::vector<uint8_t> expectedPlanarRow(const GemHeader &header, std::span<const uint8_t> pixels,
                                       uint8_t pad) {
    auto pixel = [&](std::size_t column) -> uint8_t {
        const uint8_t value = column < pixels.size() ? pixels[column] : pad;
        // Only the low 4 bits count: pixels 5 and 3 become 0xA and 0xC, packed as 0xAC.
        return static_cast<uint8_t>(~value & 0x0F);
    };
    std::vector<uint8_t> out(rowBytesOf(header));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(pixel(2 * i) << 4 | pixel(2 * i + 1));
    return out;
}

void requireEveryPlaneShape(const GemHeader &header, const CodedRow &row) {
    if (everyPlaneOf(header) == EveryPlane::None)
        throw std::invalid_argument("the header has no layout of every plane");
    if (row.parts.size() != everyPlanePartsOf(header))
        throw std::invalid_argument("coded row has " + std::to_string(row.parts.size()) +
                                    " parts, every plane needs " +
                                    std::to_string(everyPlanePartsOf(header)));
    for (const auto &part : row.parts)
        if (part.size() != everyPlanePartBytesOf(header))
            throw std::invalid_argument("coded part has " + std::to_string(part.size()) +
                                        " bytes, every plane needs " +
                                        std::to_string(everyPlanePartBytesOf(header)));
    if (row.repeat && row.repeatAtPart >= row.parts.size())
        throw std::invalid_argument("repeatAtPart names a part the row does not have");
}

namespace {

// A 5- or 6-bit channel as 8 bits: its top bits repeated below it.
uint8_t widened(uint32_t value, uint32_t bits) {
    // The 5-bit value 19 becomes 152, and 152 | 4 gives 156. The largest value, 31, reaches 255,
    // so full intensity stays full.
    const uint32_t wide = value << (8 - bits);
    return static_cast<uint8_t>(wide | wide >> bits);
}

struct Rgb {
    uint8_t red, green, blue;
};

// The colour of the stored pixel at `column` of a chunky part, as the file gives it.
Rgb chunkyPixel(EveryPlane kind, const std::vector<uint8_t> &part, uint32_t column) {
    // Pixel words are big-endian: bytes 0xF8 0x00 give 0xF800, which in Rgb565 is full red with no
    // green or blue.
    auto word = [&](uint32_t at) { return uint32_t{part[at]} << 8 | part[at + 1]; };
    switch (kind) {
    case EveryPlane::Rgb555: {
        const uint32_t w = word(2 * column);
        return {widened(w >> 10 & 31, 5), widened(w >> 5 & 31, 5), widened(w & 31, 5)};
    }
    case EveryPlane::Rgb565: {
        const uint32_t w = word(2 * column);
        return {widened(w >> 11 & 31, 5), widened(w >> 5 & 63, 6), widened(w & 31, 5)};
    }
    case EveryPlane::Rgb888:
        return {part[3 * column], part[3 * column + 1], part[3 * column + 2]};
    case EveryPlane::Xrgb8888:
        return {part[4 * column + 1], part[4 * column + 2], part[4 * column + 3]};
    default:
        throw std::invalid_argument("not a layout of chunky pixels");
    }
}

} // namespace

std::vector<uint8_t> everyPlaneRow(const GemHeader &header, const CodedRow &row) {
    requireEveryPlaneShape(header, row);
    const EveryPlane kind = everyPlaneOf(header);
    std::vector<uint8_t> out(everyPlaneRowBytesOf(header));
    if (kind == EveryPlane::Indexed) {
        const uint32_t planes = header.planes;
        for (uint32_t column = 0; column < out.size(); ++column) {
            uint32_t value = 0;
            for (uint32_t k = 0; k < planes; ++k)
                if (planeBit(row.parts[k], column)) value |= 1u << k;
            // With 3 planes, value 5 gives 7 - 5 = 2. Only the bits of the planes in use are
            // inverted, so the result stays below 2^n.
            out[column] = static_cast<uint8_t>((1u << planes) - 1 - value);
        }
        return out;
    }
    for (uint32_t at = 0; at < out.size(); ++at) {
        // Output byte `at` belongs to pixel at / 3 and channel at % 3. At width 10 the row has 31
        // bytes, and byte 30 is the red of pixel 10, still inside the 16-pixel part.
        const Rgb colour = chunkyPixel(kind, row.parts[0], at / 3);
        const uint8_t channel[3] = {colour.red, colour.green, colour.blue};
        out[at] = static_cast<uint8_t>(255 - channel[at % 3]);
    }
    return out;
}

Rows expectedEveryPlaneRows(const GemImage &image) {
    const GemHeader &header = image.header;
    Rows out;
    for (const CodedRow &row : image.rows) {
        if (out.size() >= header.height) break;
        const std::vector<uint8_t> decoded = everyPlaneRow(header, row);
        const uint32_t passes = row.repeat && *row.repeat > 1 ? *row.repeat : 1;
        for (uint32_t pass = 0; pass < passes && out.size() < header.height; ++pass)
            out.push_back(decoded);
    }
    while (out.size() < header.height)
        out.emplace_back(everyPlaneRowBytesOf(header), 0x00);
    return out;
}

} // namespace gemimg::testsupport
