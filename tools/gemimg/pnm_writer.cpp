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
        buffer_.clear();
        switch (flavour_) {
        case Flavour::Pbm:
            copyPackedRow(row, width, 1, true, buffer_);
            break;
        case Flavour::PamMono:
            for (uint32_t x = 0; x < width; ++x)
                buffer_.push_back(monoIsWhite(row, x) ? 1 : 0);
            break;
        case Flavour::Pgm:
            for (uint32_t x = 0; x < width; ++x)
                buffer_.push_back(greyOf(colourAt(picture_, row, x)));
            break;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            for (uint32_t x = 0; x < width; ++x) {
                const Rgb c = colourAt(picture_, row, x);
                buffer_.insert(buffer_.end(), {c.red, c.green, c.blue});
            }
            break;
        }
        put(buffer_.data(), buffer_.size());
    }

    void finish() override {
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
    std::vector<uint8_t> buffer_;
};

} // namespace

std::unique_ptr<ImageWriter> makePnmWriter(OutputFormat format, const Picture &picture,
                                           std::FILE *out, const std::string &name) {
    return std::make_unique<PnmWriter>(flavourFor(format, picture.kind), picture, out, name);
}

} // namespace gemimg::tool
