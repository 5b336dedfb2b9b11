// The netpbm formats, written directly: PBM (P4, where 1 is black, so each delivered monochrome
// bit is inverted), PGM (P5, grey levels of 0 to 255), PPM (P6, RGB through the palette) and
// PAM (P7: BLACKANDWHITE with 1 for white, or RGB). PNM chooses PBM for monochrome images and
// PPM for the others.
#include "image_writer.h"
#include "packed_row.h"
#include "tool_error.h"

#include <cerrno>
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
        : flavour_(flavour), picture_(picture), out_(out), name_(name) {
        put(headerText());
    }

    void writeRow(std::span<const uint8_t> row) override {
        const uint32_t width = picture_.width;
        switch (flavour_) {
        case Flavour::Pbm:
            appendPackedRow(row, width, 1, true, pending_);
            break;
        case Flavour::PamMono:
            for (uint32_t x = 0; x < width; ++x)
                pending_.push_back(monoIsWhite(row, x) ? 1 : 0);
            break;
        case Flavour::Pgm:
            appendPixels(row, 1, [](uint8_t *to, const Rgb &c) { to[0] = greyOf(c); });
            break;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            appendPixels(row, 3, [](uint8_t *to, const Rgb &c) {
                to[0] = c.red;
                to[1] = c.green;
                to[2] = c.blue;
            });
            break;
        }
        // Rows are gathered and written in large pieces: a write per row costs more than the
        // row's own conversion.
        if (pending_.size() >= kWriteSize) flush();
    }

    void finish() override {
        flush();
        if (std::fflush(out_) != 0) fail(errno);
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

    // Appends `bytesPerPixel` bytes for each pixel of row, made by store from the pixel's
    // colour. Indexed pictures look their colours up in the palette directly.
    template <typename Store>
    void appendPixels(std::span<const uint8_t> row, std::size_t bytesPerPixel, Store store) {
        const uint32_t width = picture_.width;
        const std::size_t start = pending_.size();
        pending_.resize(start + bytesPerPixel * width);
        uint8_t *to = pending_.data() + start;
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
        put(pending_.data(), pending_.size());
        pending_.clear();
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
    std::vector<uint8_t> pending_;
};

} // namespace

std::unique_ptr<ImageWriter> makePnmWriter(OutputFormat format, const Picture &picture,
                                           std::FILE *out, const std::string &name) {
    return std::make_unique<PnmWriter>(flavourFor(format, picture.kind), picture, out, name);
}

} // namespace gemimg::tool
