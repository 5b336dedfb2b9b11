/*
 * Filters a PNG's rows one at a time, each against the unfiltered row before it, so rows must come
 * in picture order. A row equal to the last may go out as an Up row of zeros, flagged as such; the
 * others go out unfiltered or, for SmallestSum, with whichever of the five filters gives the
 * smallest signedSum().
 */
#include <gemimg/png_stream/png_filter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gemimg::png_stream {
namespace {

// How far back deflate can copy from.
constexpr std::size_t kDeflateWindow = 32768;

// Ties go to left, then above, as the PNG standard fixes, since a decoder must make the same
// choice. For left 10, above 20 and aboveLeft 12 the estimate is 18, the distances are 8, 2 and 6,
// and above is taken.
uint8_t paeth(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// The filtered bytes taken as signed, summed by size: small where the filter guessed well.
uint64_t signedSum(const std::vector<uint8_t> &filtered) {
    uint64_t sum = 0;
    // Starts past the filter byte. A byte of 255 counts as 1, being -1 when signed.
    for (std::size_t i = 1; i < filtered.size(); ++i)
        sum += filtered[i] < 128 ? filtered[i] : 256u - filtered[i];
    return sum;
}

} // namespace

// Without SmallestSum, a repeated row becomes an Up row only when deflate cannot reach back a
// whole row: 32767 row bytes and the filter byte just fit the window, 32768 do not. previous_
// starts as zeros, which PNG takes for the row above the first.
PngRowFilter::PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, Choice choice)
    : pixelBytes_(pixelBytes), choice_(choice),
      upForRepeats_(choice == Choice::SmallestSum || rowBytes + 1 > kDeflateWindow),
      previous_(rowBytes, 0) {
    for (std::vector<uint8_t> &f : filtered_)
        f.resize(rowBytes + 1);
}

void PngRowFilter::apply(Type type, std::span<const uint8_t> row, std::span<const uint8_t> previous,
                         std::size_t pixelBytes, uint8_t *out) {
    out[0] = type;
    uint8_t *bytes = out + 1;
    const std::size_t n = row.size();
    switch (type) {
    case FilterNone:
        std::memcpy(bytes, row.data(), n);
        break;
    case FilterSub:
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(row[i] - (i >= pixelBytes ? row[i - pixelBytes] : 0));
        break;
    case FilterUp:
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(row[i] - previous[i]);
        break;
    case FilterAverage:
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            // The sum is made in unsigned, so its ninth bit survives the halving: 200 and 100 give
            // 150.
            bytes[i] = static_cast<uint8_t>(row[i] - (left + previous[i]) / 2);
        }
        break;
    case FilterPaeth:
        for (std::size_t i = 0; i < n; ++i) {
            const bool inside = i >= pixelBytes;
            bytes[i] =
                static_cast<uint8_t>(row[i] - paeth(inside ? row[i - pixelBytes] : 0, previous[i],
                                                    inside ? previous[i - pixelBytes] : 0));
        }
        break;
    }
}

PngRowFilter::Filtered PngRowFilter::filter(std::span<const uint8_t> row) {
    const bool repeated =
        upForRepeats_ && !first_ && std::equal(row.begin(), row.end(), previous_.begin());
    first_ = false;
    if (repeated) {
        std::vector<uint8_t> &up = filtered_[FilterUp];
        up[0] = FilterUp;
        std::fill(up.begin() + 1, up.end(), 0);
        return {up, true};
    }
    Type best = FilterNone;
    apply(FilterNone, row, previous_, pixelBytes_, filtered_[FilterNone].data());
    if (choice_ == Choice::SmallestSum) {
        // On a tie the earlier filter stays, as the simpler.
        uint64_t smallest = signedSum(filtered_[FilterNone]);
        for (Type type : {FilterSub, FilterUp, FilterAverage, FilterPaeth}) {
            apply(type, row, previous_, pixelBytes_, filtered_[type].data());
            const uint64_t sum = signedSum(filtered_[type]);
            if (sum < smallest) {
                smallest = sum;
                best = type;
            }
        }
    }
    // Kept unfiltered, because a decoder predicts from restored bytes. The repeat branch skips
    // this, as previous_ already equals the row.
    std::copy(row.begin(), row.end(), previous_.begin());
    return {filtered_[best], false};
}

} // namespace gemimg::png_stream
