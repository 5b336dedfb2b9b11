// The netpbm formats, written directly: PBM (P4, where 1 is black, so each delivered bit that is
// white is inverted), PGM (P5, grey levels of 0 to 255), PPM (P6, RGB through the palette) and
// PAM (P7: BLACKANDWHITE with 1 for white, or RGB). PNM chooses PBM for monochrome images and
// PPM for the others. A monochrome picture in colours other than white and black keeps the
// module's white and black in PBM, and is RGB in PAM.
#include "image_writer.h"
#include "tool_error.h"

#include <gemimg/picture/row_pixels.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gemimg::tool {
namespace {

enum class Flavour { Pbm, Pgm, Ppm, PamMono, PamRgb };

// A monochrome picture whose delivered 1 is black rather than white (a file's own palette can
// say so): PBM takes its bits as they are.
bool oneIsBlack(const picture::Picture &picture) {
    return picture.isBlackAndWhite() && !picture.isPlainBlackAndWhite();
}

Flavour flavourFor(OutputFormat format, const picture::Picture &picture) {
    const bool mono = picture.kind == picture::PictureKind::Mono;
    const bool blackAndWhite = picture.isBlackAndWhite();
    switch (format) {
    case OutputFormat::Pgm:
        return Flavour::Pgm;
    case OutputFormat::Ppm:
        return Flavour::Ppm;
    case OutputFormat::Pam:
        return blackAndWhite ? Flavour::PamMono : Flavour::PamRgb;
    default:
        return mono ? Flavour::Pbm : Flavour::Ppm;
    }
}

class PnmWriter final : public ImageWriter {
  public:
    PnmWriter(Flavour flavour, const picture::Picture &picture, std::FILE *out,
              const std::string &name)
        : flavour_(flavour), picture_(picture), pixels_(picture), out_(out), name_(name),
          invertPbm_(!oneIsBlack(picture)), rowBytes_(outputRowBytes()),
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
        switch (flavour_) {
        case Flavour::Pbm:
            // Inverted a whole piece at a time when written, which costs less than row by row.
            std::memcpy(to, row.data(), rowBytes_);
            if (rowBytes_ > 0 && invertPbm_) to[rowBytes_ - 1] |= pbmPadding_;
            if (rowBytes_ > 0 && !invertPbm_)
                to[rowBytes_ - 1] &= static_cast<uint8_t>(~pbmPadding_);
            break;
        case Flavour::PamMono:
            // 1 for white, whichever delivered bit is white.
            pixels_.toGrey(row.data(), to);
            for (std::size_t x = 0; x < rowBytes_; ++x)
                to[x] = to[x] != 0 ? 1 : 0;
            break;
        case Flavour::Pgm:
            pixels_.toGrey(row.data(), to);
            break;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            pixels_.toRgb(row.data(), to);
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
            return (std::size_t{picture_.width} + 7) / 8;
        case Flavour::PamMono:
        case Flavour::Pgm:
            return picture_.width;
        case Flavour::Ppm:
        case Flavour::PamRgb:
            break;
        }
        return std::size_t{3} * picture_.width;
    }

    void flush() {
        if (flavour_ == Flavour::Pbm) {
            // PBM's 1 is black. Where a delivered 1 is white, the bits are inverted, and the
            // bits past the width, set, come out 0; where it is black, they were cleared.
            // (Locals: stores through a byte pointer could otherwise reach the members.)
            uint8_t *bytes = pending_.get();
            const std::size_t count = pendingBytes_;
            if (invertPbm_) {
                for (std::size_t i = 0; i < count; ++i)
                    bytes[i] = static_cast<uint8_t>(~bytes[i]);
            }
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
    picture::Picture picture_;
    picture::RowPixels pixels_;
    std::FILE *out_;
    std::string name_;
    bool invertPbm_;
    static constexpr std::size_t kWriteSize = 256 * 1024;
    std::size_t rowBytes_; // bytes each row takes in the file
    // PBM: the bits of a row's last byte past the width, set before the inversion (or cleared
    // where there is none).
    uint8_t pbmPadding_ = static_cast<uint8_t>(picture_.width % 8 ? 0xFF >> picture_.width % 8 : 0);
    std::size_t capacity_; // at least one row
    std::unique_ptr<uint8_t[]> pending_;
    std::size_t pendingBytes_ = 0;
    std::size_t headerBytes_ = 0;
};

} // namespace

std::unique_ptr<ImageWriter> makePnmWriter(OutputFormat format, const picture::Picture &picture,
                                           std::FILE *out, const std::string &name) {
    return std::make_unique<PnmWriter>(flavourFor(format, picture), picture, out, name);
}

} // namespace gemimg::tool
