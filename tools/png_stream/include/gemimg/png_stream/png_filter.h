// PNG's row filters, chosen as the picture's kind asks: none for palette indexes and packed
// pixels (which filters only make larger), and for 8-bit RGB the filter whose bytes, taken as
// signed, sum the smallest, the heuristic PNG recommends. A row equal to the one before is
// filtered Up, which makes it all zeros, where the heuristic would choose Up anyway (RGB) or the
// row is too long for deflate to copy it from the row before (longer than its window).
#ifndef GEMIMG_PNG_STREAM_PNG_FILTER_H
#define GEMIMG_PNG_STREAM_PNG_FILTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gemimg::png_stream {

class PngRowFilter {
  public:
    enum class Choice { None, SmallestSum };
    enum Type : uint8_t {
        FilterNone = 0,
        FilterSub = 1,
        FilterUp = 2,
        FilterAverage = 3,
        FilterPaeth = 4
    };

    // Rows of `rowBytes` bytes, `pixelBytes` bytes to a pixel (1 for pixels of fewer bits).
    PngRowFilter(std::size_t rowBytes, std::size_t pixelBytes, Choice choice);

    struct Filtered {
        std::span<const uint8_t> bytes; // the filter byte, then the row; valid until the next row
        bool zeros;                     // every byte after the filter byte is 0
    };
    Filtered filter(std::span<const uint8_t> row);

    // The row filtered with `type` into `out` (rowBytes + 1 bytes), given the row before.
    static void apply(Type type, std::span<const uint8_t> row, std::span<const uint8_t> previous,
                      std::size_t pixelBytes, uint8_t *out);

  private:
    std::size_t pixelBytes_;
    Choice choice_;
    bool upForRepeats_;
    bool first_ = true;
    std::vector<uint8_t> previous_; // the row before, unfiltered (zeros before the first)
    std::array<std::vector<uint8_t>, 5> filtered_;
};

} // namespace gemimg::png_stream

#endif
