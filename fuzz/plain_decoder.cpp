#include "plain_decoder.h"

namespace gemimg::fuzz {
namespace {

// The file's bytes in order, 0xFF past the end.
class Input {
  public:
    explicit Input(std::span<const uint8_t> file) : file_(file) {}
    uint8_t next() { return at_ < file_.size() ? file_[at_++] : (++at_, uint8_t{0xFF}); }
    uint16_t word() {
        const uint8_t high = next();
        return static_cast<uint16_t>(high << 8 | next());
    }
    std::size_t offset() const { return at_; }
    void skipTo(std::size_t offset) { at_ = offset; }

  private:
    std::span<const uint8_t> file_;
    std::size_t at_ = 0;
};

// One plane row (or one byte-path row) being written; bytes past the row are dropped.
class RowWriter {
  public:
    RowWriter(std::vector<uint8_t> &row, bool planar, unsigned plane)
        : row_(row), planar_(planar), plane_(plane) {}

    uint64_t index() const { return index_; }

    // One data byte, already complemented: a byte of the row, or on the planar path this
    // plane's bit of eight pixels, two to each of four output bytes.
    void data(uint8_t value) {
        if (!planar_) {
            if (index_ < row_.size()) row_[index_] = value;
            ++index_;
            return;
        }
        for (int pair = 0; pair < 4; ++pair, ++index_) {
            if (index_ >= row_.size()) continue;
            const bool left = (value >> (7 - 2 * pair) & 1) != 0;
            const bool right = (value >> (6 - 2 * pair) & 1) != 0;
            setBit(row_[index_], 4 + plane_, left);
            setBit(row_[index_], plane_, right);
        }
    }

    // `count` data bytes of one value; once past the row only the index moves.
    void repeat(uint8_t value, uint64_t count) {
        for (; count > 0 && index_ < row_.size(); --count)
            data(value);
        index_ += count * (planar_ ? 4 : 1);
    }

    // A pattern `copies` times.
    void pattern(const std::vector<uint8_t> &bytes, uint64_t copies) {
        for (; copies > 0 && index_ < row_.size(); --copies)
            for (const uint8_t b : bytes)
                data(b);
        index_ += copies * bytes.size() * (planar_ ? 4 : 1);
    }

  private:
    static void setBit(uint8_t &byte, unsigned bit, bool on) {
        byte = static_cast<uint8_t>(on ? byte | 1u << bit : byte & ~(1u << bit));
    }

    std::vector<uint8_t> &row_;
    bool planar_;
    unsigned plane_;
    uint64_t index_ = 0;
};

void decodeItem(Input &in, RowWriter &out, uint16_t patternLength, uint16_t &repeat) {
    const uint8_t first = in.next();
    if (first == 0x00) {
        const uint8_t copies = in.next();
        if (copies == 0 && out.index() == 0) {
            if (in.next() == 0xFF) repeat = in.next();
            return;
        }
        std::vector<uint8_t> bytes(patternLength);
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(~in.next());
        out.pattern(bytes, copies);
    } else if (first == 0x80) {
        for (unsigned n = in.next(); n > 0; --n)
            out.data(static_cast<uint8_t>(~in.next()));
    } else if (first & 0x80) {
        out.repeat(0x00, first & 0x7F);
    } else {
        out.repeat(0xFF, first);
    }
}

// One coded part of `size` bytes decoded as the byte path decodes a row: its bytes complemented.
std::vector<uint8_t> decodePart(Input &in, uint32_t size, uint16_t patternLength,
                                uint16_t &repeat) {
    std::vector<uint8_t> part(size, 0);
    RowWriter out(part, false, 0);
    do
        decodeItem(in, out, patternLength, repeat);
    while (out.index() < size);
    return part;
}

bool bitOf(const std::vector<uint8_t> &plane, uint32_t column) {
    return (plane[column / 8] >> (7 - column % 8) & 1) != 0;
}

// A 5- or 6-bit channel widened to 8 bits, its top bits repeated below it.
uint8_t widen(uint32_t value, unsigned bits) {
    uint32_t out = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const unsigned from = bits - 1 - (7 - bit) % bits;
        out |= (value >> from & 1) << bit;
    }
    return static_cast<uint8_t>(out);
}

// Every plane of a scan line of `planes` plane rows, a byte per pixel: bit k from plane k + 1.
std::vector<uint8_t> planeBytesRow(Input &in, uint32_t planes, uint32_t width, uint32_t rowBytes,
                                   uint16_t patternLength, uint16_t &repeat) {
    std::vector<std::vector<uint8_t>> planeRows;
    for (uint32_t k = 0; k < planes; ++k)
        planeRows.push_back(decodePart(in, (width + 7) / 8, patternLength, repeat));
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t x = 0; x < rowBytes; ++x)
        for (uint32_t k = 0; k < planes; ++k)
            if (bitOf(planeRows[k], x)) row[x] = static_cast<uint8_t>(row[x] | 1u << k);
    return row;
}

// Red, green and blue of a scan line of chunky pixels of `pixelBytes` bytes, the width rounded
// up to whole groups of 8 pixels.
std::vector<uint8_t> chunkyRow(Input &in, uint32_t planes, uint32_t width, uint32_t rowBytes,
                               uint16_t patternLength, uint16_t &repeat) {
    const uint32_t pixelBytes = planes == 32 ? 4 : planes == 24 ? 3 : 2;
    const std::vector<uint8_t> part =
        decodePart(in, pixelBytes * 8 * ((width + 7) / 8), patternLength, repeat);
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t at = 0; at < rowBytes; ++at) {
        const uint32_t x = at / 3, channel = at % 3;
        auto word = [&] { return uint32_t{part[2 * x]} << 8 | part[2 * x + 1]; };
        switch (planes) {
        case 15:
            row[at] = widen(word() >> (10 - 5 * channel) & 31, 5);
            break;
        case 16:
            row[at] = channel == 0   ? widen(word() >> 11, 5)
                      : channel == 1 ? widen(word() >> 5 & 63, 6)
                                     : widen(word() & 31, 5);
            break;
        case 24:
            row[at] = part[3 * x + channel];
            break;
        default:
            row[at] = part[4 * x + 1 + channel];
            break;
        }
    }
    return row;
}

} // namespace

std::optional<PlainImage> plainDecode(std::span<const uint8_t> file, uint64_t maxRowBytes,
                                      bool everyPlane) {
    Input in(file);
    in.word(); // version
    const uint16_t headerWords = in.word();
    const uint16_t planes = in.word();
    const uint16_t patternLength = in.word();
    in.word(); // pixel width
    in.word(); // pixel height
    PlainImage image;
    image.width = in.word();
    image.height = in.word();
    const uint16_t modeWord = headerWords == 9 ? in.word() : 5;
    const bool asked = everyPlane && headerWords != 9 && planes != 1 && planes != 4;
    const bool planeBytes = asked && (planes == 2 || planes == 3 || (planes >= 5 && planes <= 8));
    const bool chunky = asked && (planes == 15 || planes == 16 || planes == 24 || planes == 32);
    image.bitsPerPixel = planeBytes         ? 8
                         : chunky           ? 24
                         : planes == 1      ? 1
                         : headerWords != 9 ? 4
                         : (modeWord & 1)   ? 8
                                            : 24;
    image.rowBytes = image.width * image.bitsPerPixel / 8 + (image.width % 8 != 0 ? 1 : 0);
    if (uint64_t{image.rowBytes} * image.height > maxRowBytes) return std::nullopt;
    if (2u * headerWords > in.offset()) in.skipTo(2u * headerWords);

    const bool planar = image.bitsPerPixel == 4;
    bool delivered = false; // finished rows alternate delivered, dropped when planes is 8
    while (image.rows.size() < image.height) {
        std::vector<uint8_t> row(image.rowBytes, 0);
        uint16_t repeat = 0;
        if (planeBytes) {
            row = planeBytesRow(in, planes, image.width, image.rowBytes, patternLength, repeat);
        } else if (chunky) {
            row = chunkyRow(in, planes, image.width, image.rowBytes, patternLength, repeat);
        } else {
            for (unsigned plane = 0; plane < (planar ? 4u : 1u); ++plane) {
                RowWriter out(row, planar, plane);
                do
                    decodeItem(in, out, patternLength, repeat);
                while (out.index() < image.rowBytes);
            }
        }
        delivered = !delivered;
        if (planes == 8 && !delivered && !planeBytes) continue;
        for (unsigned pass = 0;
             pass < (repeat > 1 ? repeat : 1u) && image.rows.size() < image.height; ++pass)
            image.rows.push_back(row);
    }
    return image;
}

} // namespace gemimg::fuzz
