/*
 * Encodes coded rows as GEM data items, and builds such rows from pixel values or a seeded random
 * generator. The file encoders check each row's shape, put any scan-line run before its part, and
 * pass the parts one at a time to encodePart(), where a PartEncoder steps through the bytes by the
 * chosen strategy. Items therefore stop at part borders. The strategies cover the same bytes and
 * differ only in the items chosen. One generator per call serves all parts, so equal input and
 * seed give equal output.
 */
#include "gem_writer.h"

#include <algorithm>
#include <stdexcept>

namespace gemimg::testsupport {
namespace {

bool isSolid(uint8_t b) {
    return b == 0x00 || b == 0xFF;
}

// Bytes equal to part[pos] from pos on, at most 127 (the longest solid run).
uint32_t runLength(std::span<const uint8_t> part, std::size_t pos) {
    std::size_t end = pos;
    while (end < part.size() && part[end] == part[pos] && end - pos < 127)
        ++end;
    return static_cast<uint32_t>(end - pos);
}

// Whole copies of part[pos, pos + k) standing from pos on, at most 255 (the largest count).
uint32_t patternRepeats(std::span<const uint8_t> part, std::size_t pos, std::size_t k) {
    // A zero-length pattern would match 255 times yet cover no bytes, and a greedy step built on
    // it would never advance.
    if (k == 0) return 0;
    uint32_t copies = 0;
    // The copy at pos itself counts, so 1 means no repetition and 0 means fewer than k bytes are
    // left. With k = 2, bytes 1 2 1 2 1 give 2.
    for (std::size_t at = pos; at + k <= part.size() && copies < 255; at += k, ++copies)
        if (!std::equal(part.begin() + static_cast<std::ptrdiff_t>(at),
                        part.begin() + static_cast<std::ptrdiff_t>(at + k),
                        part.begin() + static_cast<std::ptrdiff_t>(pos)))
            break;
    return copies;
}

// Writes one part as items, one step at a time. The caller holds the position, which must lie
// inside the part, and carries on from the returned one. The writer, the part's bytes and the
// generator are only referred to, so they must outlive the encoder.
class PartEncoder {
  public:
    PartEncoder(ItemWriter &out, std::span<const uint8_t> part, uint16_t patternLength,
                std::mt19937 &random)
        : out_(out), part_(part), k_(patternLength), random_(random) {}

    // Each step writes one item (Mixed: sometimes one that writes nothing) and returns the
    // position after the bytes it covered.
    std::size_t greedyStep(std::size_t pos, bool withPatterns) {
        // Patterns are tried before solid runs, so with k = 2 four bytes of 0x00 become a pattern
        // run of 2 copies, not a clear run. A single copy does not count, as any position with k
        // bytes left has one.
        if (const uint32_t copies = patternRepeats(part_, pos, k_); withPatterns && copies >= 2)
            return patternRun(pos, copies);
        if (isSolid(part_[pos])) return solidRun(pos, runLength(part_, pos));
        // A literal stops where a run of two or more, or a repeating pattern, begins.
        std::size_t end = pos + 1;
        // The bound on end comes first because runOfTwoAt() reads part_[end]. A lone solid byte
        // does not end a literal: without patterns, 12 34 00 56 FF FF gives a bit string of four
        // bytes, then setRun(2).
        while (end < part_.size() && end - pos < 255 &&
               !(runOfTwoAt(end) || (withPatterns && patternRepeats(part_, end, k_) >= 2)))
            ++end;
        out_.bitString(part_.subspan(pos, end - pos));
        return end;
    }

    std::size_t bitStringStep(std::size_t pos) {
        const std::size_t end = std::min(part_.size(), pos + 255);
        out_.bitString(part_.subspan(pos, end - pos));
        return end;
    }

    // Draws an item at random. A case that does not fit at pos breaks out to the bit string at the
    // end, which covers at least one byte. Cases that return pos unchanged are followed by a fresh
    // draw in the next step.
    std::size_t mixedStep(std::size_t pos) {
        switch (pick(8)) {
        case 0: // an empty bit string writes nothing
            out_.bitString({});
            return pos;
        case 1: // inside a row, a pattern run of count 0 consumes its pattern and writes nothing
            // At position 0 a count of 0 could be taken for the start of a scan-line run. The junk
            // must be k_ bytes long, the length of pattern a reader consumes.
            if (pos > 0 && k_ > 0) {
                std::vector<uint8_t> junk(k_);
                for (auto &b : junk)
                    b = static_cast<uint8_t>(pick(256));
                out_.patternRun(0, junk);
                return pos;
            }
            break;
        case 2:
        case 3:
            if (isSolid(part_[pos])) return solidRun(pos, 1 + pick(runLength(part_, pos)));
            break;
        case 4:
        case 5:
            // One copy is enough here, unlike in greedyStep(). Testing for copies > 0 also keeps
            // pick() from dividing by 0.
            if (const uint32_t copies = patternRepeats(part_, pos, k_); copies > 0)
                return patternRun(pos, 1 + pick(copies));
            break;
        default:
            break;
        }
        const std::size_t longest = std::min<std::size_t>(255, part_.size() - pos);
        const std::size_t length = 1 + pick(static_cast<uint32_t>(longest));
        out_.bitString(part_.subspan(pos, length));
        return pos + length;
    }

  private:
    bool runOfTwoAt(std::size_t pos) const {
        return isSolid(part_[pos]) && runLength(part_, pos) >= 2;
    }
    // n must not be 0. The C++ standard fixes the output of mt19937 but not that of its
    // distributions, so taking the remainder directly keeps the draws equal across standard
    // libraries.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    std::size_t solidRun(std::size_t pos, uint32_t n) {
        if (part_[pos] == 0x00)
            out_.clearRun(n);
        else
            out_.setRun(n);
        return pos + n;
    }

    std::size_t patternRun(std::size_t pos, uint32_t copies) {
        out_.patternRun(static_cast<uint8_t>(copies), part_.subspan(pos, k_));
        return pos + std::size_t{copies} * k_;
    }

    ItemWriter &out_;
    std::span<const uint8_t> part_;
    std::size_t k_;
    std::mt19937 &random_;
};

} // namespace

void encodePart(ItemWriter &out, std::span<const uint8_t> part, uint16_t patternLength,
                Strategy strategy, std::mt19937 &random) {
    // The loop below would write no item for an empty part, so it gets an empty bit string, 0x80
    // 0x00.
    if (part.empty()) {
        out.bitString({});
        return;
    }
    PartEncoder encoder(out, part, patternLength, random);
    for (std::size_t pos = 0; pos < part.size();) {
        switch (strategy) {
        case Strategy::Greedy:
            pos = encoder.greedyStep(pos, false);
            break;
        case Strategy::BitStringsOnly:
            pos = encoder.bitStringStep(pos);
            break;
        case Strategy::PatternRuns:
            pos = encoder.greedyStep(pos, true);
            break;
        case Strategy::Mixed:
            pos = encoder.mixedStep(pos);
            break;
        }
    }
}

std::vector<uint8_t> encodeData(const GemImage &image, const EncodeOptions &options) {
    std::mt19937 random(options.seed);
    ItemWriter out;
    for (const CodedRow &row : image.rows) {
        requireRowShape(image.header, row);
        if (row.repeat && rowBytesOf(image.header) == 0)
            throw std::invalid_argument("encodeData: a scan-line run in a row of length 0 "
                                        "would finish a row by itself");
        for (uint32_t i = 0; i < row.parts.size(); ++i) {
            if (row.repeat && i == row.repeatAtPart) out.scanLineRun(*row.repeat);
            encodePart(out, row.parts[i], image.header.patternLength, options.strategy, random);
        }
    }
    return out.take();
}

std::vector<uint8_t> encodeFile(const GemImage &image, const EncodeOptions &options) {
    std::vector<uint8_t> bytes = headerBytes(image.header);
    const std::vector<uint8_t> data = encodeData(image, options);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<CodedRow> withScanLineRuns(const std::vector<CodedRow> &rows) {
    std::vector<CodedRow> out;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        // A row that already has a repeat count passes through unmerged, and since == also
        // compares repeat, a plain row does not absorb one either. 300 equal plain rows become
        // runs of 255 and 45. Merging leaves fewer coded rows, which changes the ones
        // expectedRows() drops with 8 planes.
        if (!rows[i].repeat)
            while (end < rows.size() && end - i < 255 && rows[end] == rows[i])
                ++end;
        out.push_back(rows[i]);
        if (end - i > 1) out.back().repeat = static_cast<uint8_t>(end - i);
        i = end;
    }
    return out;
}

CodedRow byteRow(std::vector<uint8_t> fileBytes) {
    CodedRow row;
    row.parts.push_back(std::move(fileBytes));
    return row;
}

std::vector<CodedRow> planarScanLine(const GemHeader &header, std::span<const uint8_t> pixels,
                                     uint8_t pad) {
    const uint32_t planeBytes = partBytesOf(header);
    // With 8 planes a scan line takes two coded rows, bits 0 to 3 of each pixel in the first and
    // bits 4 to 7 in the second. Pixel 0x21 sets a bit in rows[0].parts[0] and one in
    // rows[1].parts[1].
    const uint32_t groups = header.planes == 8 ? 2 : 1;
    std::vector<CodedRow> rows(groups);
    for (uint32_t group = 0; group < groups; ++group) {
        for (uint32_t k = 0; k < 4; ++k) {
            std::vector<uint8_t> plane(planeBytes, 0);
            const uint32_t bit = 4 * group + k;
            // Covers the padding bits as well: width 10 has 2-byte planes, so with 10 pixels
            // given, columns 10 to 15 take pad.
            for (uint32_t column = 0; column < 8 * planeBytes; ++column) {
                const uint8_t value = column < pixels.size() ? pixels[column] : pad;
                if ((value >> bit) & 1)
                    plane[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
            }
            rows[group].parts.push_back(std::move(plane));
        }
    }
    return rows;
}

namespace {

// One part of `size` bytes with varied content: runs of 0x00 and 0xFF, repeating patterns of k
// bytes and random bytes.
std::vector<uint8_t> randomPart(std::size_t size, std::size_t k, std::mt19937 &random) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::vector<uint8_t> part;
    // Each case is cut to the room left, so the part ends at exactly size bytes. Runs of up to 200
    // bytes exceed the 127 of one solid run, which makes the encoder split them.
    while (part.size() < size) {
        const std::size_t room = size - part.size();
        switch (pick(4)) {
        case 0:
            part.insert(part.end(), std::min<std::size_t>(room, 1 + pick(200)), 0x00);
            break;
        case 1:
            part.insert(part.end(), std::min<std::size_t>(room, 1 + pick(200)), 0xFF);
            break;
        case 2: {
            std::vector<uint8_t> pattern(k);
            for (auto &b : pattern)
                b = static_cast<uint8_t>(pick(256));
            for (uint32_t copies = 1 + pick(8); copies > 0 && part.size() < size; --copies)
                for (uint8_t b : pattern)
                    if (part.size() < size) part.push_back(b);
            break;
        }
        default:
            for (uint32_t n = 1 + pick(24); n > 0 && part.size() < size; --n)
                part.push_back(static_cast<uint8_t>(pick(256)));
            break;
        }
    }
    return part;
}

// `count` rows of `parts` parts of `size` bytes, now and then a copy of the row before.
std::vector<CodedRow> randomRowsOf(uint32_t parts, std::size_t size, uint16_t patternLength,
                                   uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    // A patternLength of 0 still gets repeating content, with a length of 1 to 4 drawn once for
    // all rows.
    const std::size_t k = patternLength > 0 ? patternLength : 1 + pick(4);
    std::vector<CodedRow> rows;
    for (uint32_t r = 0; r < count; ++r) {
        // About one row in five repeats its predecessor, which gives withScanLineRuns() something
        // to merge. The empty test comes first, as the first row has none.
        if (!rows.empty() && pick(5) == 0) {
            rows.push_back(rows.back());
            continue;
        }
        CodedRow row;
        for (uint32_t p = 0; p < parts; ++p)
            row.parts.push_back(randomPart(size, k, random));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<CodedRow> randomRows(const GemHeader &header, uint32_t count, uint32_t seed) {
    return randomRowsOf(partsPerRowOf(header), partBytesOf(header), header.patternLength, count,
                        seed);
}

std::vector<uint8_t> encodeEveryPlaneFile(const GemImage &image, const EncodeOptions &options) {
    std::mt19937 random(options.seed);
    ItemWriter out;
    for (const CodedRow &row : image.rows) {
        requireEveryPlaneShape(image.header, row);
        if (row.repeat && everyPlanePartBytesOf(image.header) == 0)
            throw std::invalid_argument("encodeEveryPlaneFile: a scan-line run in a part of "
                                        "length 0 would finish it by itself");
        for (uint32_t i = 0; i < row.parts.size(); ++i) {
            if (row.repeat && i == row.repeatAtPart) out.scanLineRun(*row.repeat);
            encodePart(out, row.parts[i], image.header.patternLength, options.strategy, random);
        }
    }
    std::vector<uint8_t> bytes = headerBytes(image.header);
    const std::vector<uint8_t> data = out.take();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

CodedRow everyPlaneScanLine(const GemHeader &header, std::span<const uint32_t> pixels,
                            uint32_t pad) {
    const EveryPlane kind = everyPlaneOf(header);
    if (kind == EveryPlane::None)
        throw std::invalid_argument("everyPlaneScanLine: the header has no layout of every plane");
    const uint32_t partBytes = everyPlanePartBytesOf(header);
    auto value = [&](std::size_t column) { return column < pixels.size() ? pixels[column] : pad; };
    CodedRow row;
    if (kind == EveryPlane::Indexed) {
        for (uint32_t k = 0; k < header.planes; ++k) {
            std::vector<uint8_t> plane(partBytes, 0);
            for (uint32_t column = 0; column < 8 * partBytes; ++column)
                if ((value(column) >> k) & 1)
                    plane[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
            row.parts.push_back(std::move(plane));
        }
        return row;
    }
    const uint32_t pixelBytes = kind == EveryPlane::Rgb888     ? 3
                                : kind == EveryPlane::Xrgb8888 ? 4
                                                               : 2;
    std::vector<uint8_t> part;
    // Writes each pixel highest byte first: 0x123456 in Rgb888 becomes 12 34 56. partBytes is a
    // whole number of pixels, so the loop ends exactly on it.
    for (uint32_t column = 0; part.size() < partBytes; ++column)
        for (uint32_t b = pixelBytes; b > 0; --b)
            part.push_back(static_cast<uint8_t>(value(column) >> (8 * (b - 1))));
    row.parts.push_back(std::move(part));
    return row;
}

// A header with no layout of every plane gives rows of one empty part here, not a throw;
// encodeEveryPlaneFile() then rejects them.
std::vector<CodedRow> randomEveryPlaneRows(const GemHeader &header, uint32_t count, uint32_t seed) {
    return randomRowsOf(everyPlanePartsOf(header), everyPlanePartBytesOf(header),
                        header.patternLength, count, seed);
}

} // namespace gemimg::testsupport
