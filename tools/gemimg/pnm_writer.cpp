// The netpbm formats, written directly: PBM (P4, where 1 is black, so each delivered monochrome
// bit is inverted), PGM (P5, grey levels of 0 to 255), PPM (P6, RGB through the palette) and
// PAM (P7: BLACKANDWHITE with 1 for white, or RGB). PNM chooses PBM for monochrome images and
// PPM for the others.
#include "image_writer.h"
#include "packed_row.h"
#include "tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gemimg::tool {
namespace {

enum class Flavour { Pbm, Pgm, Ppm, PamMono, PamRgb };

Flavour flavourFor(OutputFormat format, PictureKind kind) {
    const bool mono = kind == PictureKind::Mono;
    switch (format) {
    case OutputFormat::Pgm:
        return Flavour::Pgm;
    case OutputFormat::Ppm:
        return Flavour::Ppm;
    case OutputFormat::Pam:
        return mono ? Flavour::PamMono : Flavour::PamRgb;
    default:
        return mono ? Flavour::Pbm : Flavour::Ppm;
    }
}

// The grey level of a colour by the usual luma weights (0.299, 0.587, 0.114), rounded.
uint8_t greyOf(const Rgb &c) {
    return static_cast<uint8_t>((299u * c.red + 587u * c.green + 114u * c.blue + 500u) / 1000u);
}

class PnmWriter final : public ImageWriter {
  public:
    PnmWriter(Flavour flavour, const Picture &picture, std::FILE *out, const std::string &name)
        : flavour_(flavour), picture_(picture), out_(out), name_(name), rowBytes_(outputRowBytes()),
          capacity_(std::max(kWriteSize, rowBytes_)),
          pending_(std::make_unique<uint8_t[]>(capacity_)) {
        const std::string header = headerText();
        headerBytes_ = header.size();
        put(header);
    }

    void writeRow(std::span<const uint8_t> row) override {
        // Rows are gathered and written in large pieces: a write per row costs more than the
        // row's own conversion.
        if (pendingBytes_ + rowBytes_ > capacity_) flush();
        uint8_t *to = pending_.get() + pendingBytes_;
        pendingBytes_ += rowBytes_;
        const uint32_t width = picture_.width;
        switch (flavour_) {
        case Flavour::Pbm:
            // Inverted a whole piece at a time when written, which costs less than row by row.
            std::memcpy(to, row.data(), rowBytes_);
            if (rowBytes_ > 0) to[rowBytes_ - 1] |= pbmPadding_;
            break;
        case Flavour::PamMono:
            for (uint32_t x = 0; x < width; ++x)
                to[x] = monoIsWhite(row, x) ? 1 : 0;
            break;
        case Flavour::Pgm:
            storePixels(row, to, 1, [](uint8_t *at, const Rgb &c) { at[0] = greyOf(c); });
            break;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            storePixels(row, to, 3, [](uint8_t *at, const Rgb &c) {
                at[0] = c.red;
                at[1] = c.green;
                at[2] = c.blue;
            });
            break;
        }
    }

    void finish() override {
        flush();
        if (std::fflush(out_) != 0) fail(errno);
    }

    uint64_t fileSize() const override {
        return headerBytes_ + uint64_t{picture_.height} * rowBytes_;
    }

  private:
    std::string headerText() const {
        const std::string size =
            std::to_string(picture_.width) + " " + std::to_string(picture_.height) + "\n";
        switch (flavour_) {
        case Flavour::Pbm:
            return "P4\n" + size;
        case Flavour::Pgm:
            return "P5\n" + size + "255\n";
        case Flavour::Ppm:
            return "P6\n" + size + "255\n";
        case Flavour::PamMono:
        case Flavour::PamRgb:
            break;
        }
        const bool mono = flavour_ == Flavour::PamMono;
        return "P7\nWIDTH " + std::to_string(picture_.width) + "\nHEIGHT " +
               std::to_string(picture_.height) +
               (mono ? "\nDEPTH 1\nMAXVAL 1\n"
                     : "\nDEPTH 3\n"
                       "MAXVAL 255\n") +
               "TUPLTYPE " + (mono ? "BLACKANDWHITE" : "RGB") + "\nENDHDR\n";
    }

    std::size_t outputRowBytes() const {
        switch (flavour_) {
        case Flavour::Pbm:
            return packedBytes(picture_.width, 1);
        case Flavour::PamMono:
        case Flavour::Pgm:
            return picture_.width;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            break;
        }
        return std::size_t{3} * picture_.width;
    }

    // Stores `bytesPerPixel` bytes for each pixel of row, made by store from the pixel's colour.
    // Indexed pictures look their colours up in the palette directly.
    template <typename Store>
    void storePixels(std::span<const uint8_t> row, uint8_t *to, std::size_t bytesPerPixel,
                     Store store) const {
        const uint32_t width = picture_.width;
        const Rgb *palette = picture_.palette.data();
        switch (picture_.kind) {
        case PictureKind::Mono:
            for (uint32_t x = 0; x < width; ++x, to += bytesPerPixel)
                store(to, monoIsWhite(row, x) ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
            break;
        case PictureKind::Palette4:
            for (uint32_t x = 0; x < width; ++x, to += bytesPerPixel)
                store(to, palette[paletteIndex(PictureKind::Palette4, row, x)]);
            break;
        case PictureKind::Palette8:
            for (uint32_t x = 0; x < width; ++x, to += bytesPerPixel)
                store(to, palette[row[x]]);
            break;
        case PictureKind::Rgb:
            for (uint32_t x = 0; x < width; ++x, to += bytesPerPixel)
                store(to, Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]});
            break;
        }
    }

    void flush() {
        if (flavour_ == Flavour::Pbm) {
            // A delivered 1 is white and PBM's 1 is black; the bits past the width were set,
            // so they come out 0.
            // (Locals: stores through a byte pointer could otherwise reach the members.)
            uint8_t *bytes = pending_.get();
            const std::size_t count = pendingBytes_;
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = static_cast<uint8_t>(~bytes[i]);
        }
        put(pending_.get(), pendingBytes_);
        pendingBytes_ = 0;
    }

    void put(const std::string &text) {
        put(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }
    void put(const uint8_t *data, std::size_t size) {
        if (size != 0 && std::fwrite(data, 1, size, out_) != size) fail(errno);
    }
    [[noreturn]] void fail(int errorNumber) const {
        throw ToolError(ExitTrouble, "cannot write " + name_ + ": " + systemReason(errorNumber));
    }

    Flavour flavour_;
    Picture picture_;
    std::FILE *out_;
    std::string name_;
    static constexpr std::size_t kWriteSize = 256 * 1024;
    std::size_t rowBytes_; // bytes each row takes in the file
    // PBM: the bits of a row's last byte past the width, set before the inversion.
    uint8_t pbmPadding_ = static_cast<uint8_t>(picture_.width % 8 ? 0xFF >> picture_.width % 8 : 0);
    std::size_t capacity_; // at least one row
    std::unique_ptr<uint8_t[]> pending_;
    std::size_t pendingBytes_ = 0;
    std::size_t headerBytes_ = 0;
};

} // namespace

std::unique_ptr<ImageWriter> makePnmWriter(OutputFormat format, const Picture &picture,
                                           std::FILE *out, const std::string &name) {
    return std::make_unique<PnmWriter>(flavourFor(format, picture.kind), picture, out, name);
}

} // namespace gemimg::tool
