#include <gemimg/png_stream/deflate_copies.h>

#include <algorithm>
#include <queue>
#include <span>
#include <stdexcept>

namespace gemimg::png_stream {
namespace {

// Deflate's length and distance codes: the first value of each and its extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code lengths of the code-length code are written in.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kEndOfBlock = 256;

unsigned codeOf(const uint16_t *bases, unsigned count, uint32_t value) {
    unsigned code = 0;
    while (code + 1 < count && bases[code + 1] <= value)
        ++code;
    return code;
}

// Huffman code lengths of at most `limit` bits for the counts; unused symbols get 0, and a
// symbol used alone gets 1. Where the tree is deeper than the limit, the counts are flattened
// and the code made again.
std::vector<uint8_t> codeLengths(std::span<const uint32_t> counts, unsigned limit) {
    std::vector<uint8_t> lengths(counts.size(), 0);
    std::vector<uint64_t> weights(counts.begin(), counts.end());
    for (;;) {
        // Leaves are 0..n-1, inner nodes follow; parent[] links each node to the one above.
        std::vector<int> parent;
        using Entry = std::pair<uint64_t, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        std::vector<int> used;
        for (std::size_t s = 0; s < weights.size(); ++s)
            if (weights[s] != 0) used.push_back(static_cast<int>(s));
        if (used.empty()) return lengths;
        if (used.size() == 1) {
            lengths[static_cast<std::size_t>(used[0])] = 1;
            return lengths;
        }
        parent.assign(weights.size(), -1);
        for (int s : used)
            queue.push({weights[static_cast<std::size_t>(s)], s});
        while (queue.size() > 1) {
            const Entry a = queue.top();
            queue.pop();
            const Entry b = queue.top();
            queue.pop();
            const int node = static_cast<int>(parent.size());
            parent.push_back(-1);
            parent[static_cast<std::size_t>(a.second)] = node;
            parent[static_cast<std::size_t>(b.second)] = node;
            queue.push({a.first + b.first, node});
        }
        unsigned deepest = 0;
        for (int s : used) {
            unsigned depth = 0;
            for (int n = s; parent[static_cast<std::size_t>(n)] != -1;
                 n = parent[static_cast<std::size_t>(n)])
                ++depth;
            lengths[static_cast<std::size_t>(s)] = static_cast<uint8_t>(depth);
            deepest = std::max(deepest, depth);
        }
        if (deepest <= limit) return lengths;
        for (uint64_t &w : weights)
            if (w != 0) w = (w >> 1) | 1;
    }
}

// The canonical codes of the lengths, bit-reversed, since deflate sends a code's first bit
// first and the bits are packed from the lowest up.
std::vector<uint16_t> reversedCodes(std::span<const uint8_t> lengths) {
    unsigned countOfLength[16] = {};
    for (uint8_t l : lengths)
        if (l != 0) ++countOfLength[l];
    unsigned next[16] = {};
    unsigned code = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
        code = (code + countOfLength[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const unsigned bits = lengths[s];
        if (bits == 0) continue;
        unsigned value = next[bits]++, reversed = 0;
        for (unsigned b = 0; b < bits; ++b, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
    return codes;
}

// One symbol of the code-length alphabet, with its extra bits.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extra;
    uint8_t extraBits;
};

// The run-length coding of the code lengths: 16 repeats the last length 3 to 6 times, 17 and 18
// give 3 to 10 and 11 to 138 zeros.
std::vector<LengthSymbol> runLengthCoded(std::span<const uint8_t> lengths) {
    std::vector<LengthSymbol> out;
    for (std::size_t i = 0; i < lengths.size();) {
        const uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                out.push_back({18, static_cast<uint8_t>(std::min<std::size_t>(run, 138) - 11), 7});
            if (run >= 3) {
                out.push_back({17, static_cast<uint8_t>(run - 3), 3});
                run = 0;
            }
        } else {
            out.push_back({value, 0, 0});
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6))
                out.push_back({16, static_cast<uint8_t>(std::min<std::size_t>(run, 6) - 3), 2});
        }
        for (; run > 0; --run)
            out.push_back({value, 0, 0});
    }
    return out;
}

} // namespace

void DeflateCopies::putBits(uint32_t bits, unsigned count) {
    bitBuffer_ |= static_cast<uint64_t>(bits) << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
        out_.push_back(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
}

void DeflateCopies::alignToByte() {
    if (bitCount_ > 0) putBits(0, 8 - bitCount_);
}

void DeflateCopies::literal(uint8_t byte) {
    writeHeldCopy();
    symbols_.push_back({byte, 0, 0, 0, 0, 0});
    ++litlenCounts_[byte];
    if (symbols_.size() >= kMostSymbols) writeBlock(false);
}

void DeflateCopies::copy(uint32_t length, uint32_t distance) {
    if (length < 3 || distance < 1 || distance > kWindow)
        throw std::logic_error("a deflate copy of " + std::to_string(length) + " bytes from " +
                               std::to_string(distance) + " back");
    if (distance != heldDistance_) writeHeldCopy();
    heldDistance_ = distance;
    heldLength_ += length;
    // Held in pieces of at most a block's worth, so that the count cannot overflow.
    if (heldLength_ >= 258 * 1024) writeHeldCopy();
}

void DeflateCopies::writeHeldCopy() {
    uint32_t length = heldLength_;
    const uint32_t distance = heldDistance_;
    heldLength_ = 0;
    heldDistance_ = 0;
    if (length == 0) return;
    const unsigned distanceCode = codeOf(kDistanceBase, 30, distance);
    const auto distanceExtra = static_cast<uint16_t>(distance - kDistanceBase[distanceCode]);
    while (length > 0) {
        // Pieces of 258, the longest, with no piece left shorter than 3.
        uint32_t piece = std::min<uint32_t>(length, 258);
        if (length - piece > 0 && length - piece < 3) piece = length - 3;
        length -= piece;
        const unsigned lengthCode = codeOf(kLengthBase, 29, piece);
        symbols_.push_back({static_cast<uint16_t>(257 + lengthCode), kLengthExtra[lengthCode],
                            static_cast<uint8_t>(distanceCode),
                            static_cast<uint16_t>(piece - kLengthBase[lengthCode]), distanceExtra,
                            kDistanceExtra[distanceCode]});
        ++litlenCounts_[257 + lengthCode];
        ++distanceCounts_[distanceCode];
        if (symbols_.size() >= kMostSymbols) writeBlock(false);
    }
}

void DeflateCopies::writeBlock(bool final) {
    ++litlenCounts_[kEndOfBlock];
    const std::vector<uint8_t> litlenLengths = codeLengths(litlenCounts_, 15);
    std::vector<uint8_t> distanceLengths = codeLengths(distanceCounts_, 15);
    // A block without copies still names one distance code, as a code of one bit.
    if (std::all_of(distanceLengths.begin(), distanceLengths.end(),
                    [](uint8_t l) { return l == 0; }))
        distanceLengths[0] = 1;
    std::size_t litlenUsed = 257, distanceUsed = 1;
    for (std::size_t s = 0; s < litlenLengths.size(); ++s)
        if (litlenLengths[s] != 0) litlenUsed = std::max(litlenUsed, s + 1);
    for (std::size_t s = 0; s < distanceLengths.size(); ++s)
        if (distanceLengths[s] != 0) distanceUsed = std::max(distanceUsed, s + 1);

    std::vector<uint8_t> allLengths(
        litlenLengths.begin(), litlenLengths.begin() + static_cast<std::ptrdiff_t>(litlenUsed));
    allLengths.insert(allLengths.end(), distanceLengths.begin(),
                      distanceLengths.begin() + static_cast<std::ptrdiff_t>(distanceUsed));
    const std::vector<LengthSymbol> coded = runLengthCoded(allLengths);
    std::array<uint32_t, 19> lengthCounts{};
    for (const LengthSymbol &c : coded)
        ++lengthCounts[c.symbol];
    const std::vector<uint8_t> lengthLengths = codeLengths(lengthCounts, 7);
    const std::vector<uint16_t> lengthCodes = reversedCodes(lengthLengths);
    std::size_t lengthsSent = 19;
    while (lengthsSent > 4 && lengthLengths[kCodeLengthOrder[lengthsSent - 1]] == 0)
        --lengthsSent;

    putBits(final ? 1 : 0, 1);
    putBits(2, 2); // Huffman codes of its own
    putBits(static_cast<uint32_t>(litlenUsed - 257), 5);
    putBits(static_cast<uint32_t>(distanceUsed - 1), 5);
    putBits(static_cast<uint32_t>(lengthsSent - 4), 4);
    for (std::size_t i = 0; i < lengthsSent; ++i)
        putBits(lengthLengths[kCodeLengthOrder[i]], 3);
    for (const LengthSymbol &c : coded) {
        putBits(lengthCodes[c.symbol], lengthLengths[c.symbol]);
        if (c.extraBits != 0) putBits(c.extra, c.extraBits);
    }

    const std::vector<uint16_t> litlenCodes = reversedCodes(litlenLengths);
    const std::vector<uint16_t> distanceCodes = reversedCodes(distanceLengths);
    for (const Symbol &s : symbols_) {
        putBits(litlenCodes[s.litlen], litlenLengths[s.litlen]);
        if (s.litlen <= kEndOfBlock) continue;
        if (s.lengthExtraBits != 0) putBits(s.lengthExtra, s.lengthExtraBits);
        putBits(distanceCodes[s.distance], distanceLengths[s.distance]);
        if (s.distanceExtraBits != 0) putBits(s.distanceExtra, s.distanceExtraBits);
    }
    putBits(litlenCodes[kEndOfBlock], litlenLengths[kEndOfBlock]);

    symbols_.clear();
    litlenCounts_.fill(0);
    distanceCounts_.fill(0);
}

void DeflateCopies::end(bool final) {
    writeHeldCopy();
    if (!symbols_.empty()) writeBlock(false);
    if (final) {
        // An empty last block of the fixed code: the header, then the end of block, 7 zero bits.
        putBits(1, 1);
        putBits(1, 2);
        putBits(0, 7);
        alignToByte();
        return;
    }
    // An empty stored block brings the stream to a byte boundary.
    putBits(0, 3);
    alignToByte();
    out_.insert(out_.end(), {0x00, 0x00, 0xFF, 0xFF});
}

} // namespace gemimg::png_stream
