/*
 * Parses raw PNM bytes into a PnmImage, builds PBM files, and clears row padding. parsePnm checks
 * the magic, has a HeaderReader walk the header fields in file order, and copies out exactly the
 * raster bytes the header calls for. Malformed input ends in std::runtime_error.
 */
#include "pnm.h"

#include <cctype>
#include <stdexcept>
#include <string>

namespace gemimg::peer {
namespace {

// A cursor over the header. Each call to number moves it on, so the fields must be read in file
// order and rasterStart asked for last.
class HeaderReader {
  public:
    explicit HeaderReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The next decimal number, skipping white space and comments.
    uint32_t number() {
        skipSpace();
        if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_]))
            throw std::runtime_error("PNM header: number expected at byte " + std::to_string(at_));
        uint64_t value = 0;
        while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
            value = value * 10 + (bytes_[at_++] - '0');
            // Checked after every digit, so value is at most UINT32_MAX before the next
            // multiplication and cannot overflow 64 bits.
            if (value > UINT32_MAX) throw std::runtime_error("PNM header: number too large");
        }
        return static_cast<uint32_t>(value);
    }

    // The raster starts after the single white-space byte that ends the header.
    std::size_t rasterStart() {
        if (at_ >= bytes_.size() || !std::isspace(bytes_[at_]))
            throw std::runtime_error("PNM header: no white space before the raster");
        // Only one byte is skipped, because the raster's first byte may itself have the value of a
        // white-space character.
        return at_ + 1;
    }

  private:
    void skipSpace() {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                // Stops on the newline, which the next turn of the outer loop skips as white
                // space.
                while (at_ < bytes_.size() && bytes_[at_] != '\n')
                    ++at_;
            } else if (std::isspace(bytes_[at_])) {
                ++at_;
            } else {
                break;
            }
        }
    }

    std::span<const uint8_t> bytes_;
    // Starts past the two magic bytes, such as P4.
    std::size_t at_ = 2;
};

} // namespace

PnmImage parsePnm(std::span<const uint8_t> bytes) {
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '4' || bytes[1] > '6')
        throw std::runtime_error("not a raw PBM, PGM or PPM file");
    PnmImage image;
    image.kind = static_cast<char>(bytes[1]);
    HeaderReader header(bytes);
    image.width = header.number();
    image.height = header.number();
    // A PBM header has no maxval; the field keeps its default of 1 and so passes the range check.
    if (image.kind != '4') image.maxval = header.number();
    if (image.maxval == 0 || image.maxval > 255)
        throw std::runtime_error("PNM maxval " + std::to_string(image.maxval) + " not read");

    const uint64_t rowSize = image.kind == '4'   ? pbmRowBytes(image.width)
                             : image.kind == '5' ? uint64_t{image.width}
                                                 : uint64_t{image.width} * 3;
    const uint64_t size = rowSize * image.height;
    const std::size_t start = header.rasterStart();
    // rasterStart has made sure that a byte exists before start, so this subtraction cannot wrap.
    // Bytes after the raster are ignored.
    if (bytes.size() - start < size)
        throw std::runtime_error("PNM raster has " + std::to_string(bytes.size() - start) +
                                 " bytes, the header needs " + std::to_string(size));
    image.raster.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

std::vector<uint8_t> pbmFile(uint32_t width, uint32_t height, std::span<const uint8_t> raster) {
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), raster.begin(), raster.end());
    return file;
}

std::vector<uint8_t> withoutPadding(uint32_t width, std::span<const uint8_t> raster) {
    std::vector<uint8_t> out(raster.begin(), raster.end());
    const uint32_t rowBytes = pbmRowBytes(width);
    // A whole number of bytes leaves no padding, and a row size of 0 would keep the loop below
    // from advancing.
    if (width % 8 == 0 || rowBytes == 0) return out;
    // For width 10, 0xFF00 >> 2 = 0x3FC0, cut to 0xC0: the top two bits of each row's second byte
    // are kept.
    const auto keep = static_cast<uint8_t>(0xFF00 >> (width % 8));
    for (std::size_t last = rowBytes - 1; last < out.size(); last += rowBytes)
        out[last] &= keep;
    return out;
}

} // namespace gemimg::peer
