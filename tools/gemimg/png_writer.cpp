// PNG through libpng: a monochrome image in white and black as 1-bit grey (a delivered 1 is
// white, as in PNG), one in other colours as a 1-bit palette image; the 4-plane type as a 4-bit
// palette image of its 16 colours, the 8-bit type as an 8-bit palette image of 256 entries,
// 24-bit as RGB. Palette images keep the indexes as the module delivered them. The resolution
// goes into pHYs when the file has one.
#include "image_writer.h"
#include "tool_error.h"

#include <gemimg/picture/row_pixels.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <vector>

namespace gemimg::tool {
namespace {

class PngWriter final : public ImageWriter {
  public:
    PngWriter(const picture::Picture &picture, std::FILE *out, const std::string &name)
        : picture_(picture), pixels_(picture), out_(out), name_(name) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &onError, &onWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            throw ToolError(ExitTrouble, "cannot write " + quotedPath(name_) + ": out of memory");
        }
        try {
            guarded([this] { writeHeader(); });
        } catch (...) {
            png_destroy_write_struct(&png_, &info_);
            throw;
        }
    }

    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    void writeRow(std::span<const uint8_t> row) override {
        if (picture_.kind == picture::PictureKind::Rgb) {
            buffer_.resize(std::size_t{3} * picture_.width);
            pixels_.toRgb(row.data(), buffer_.data());
        } else {
            buffer_.resize(pixels_.packedBytes());
            pixels_.toPacked(row.data(), buffer_.data());
        }
        guarded([this] { png_write_row(png_, buffer_.data()); });
    }

    void finish() override {
        guarded([this] { png_write_end(png_, nullptr); });
    }

  private:
    void writeHeader() {
        png_set_write_fn(png_, this, &onWrite, &onFlush);
        int colourType = PNG_COLOR_TYPE_PALETTE;
        int depth = 8;
        if (picture_.kind == picture::PictureKind::Mono) {
            if (picture_.isPlainBlackAndWhite()) colourType = PNG_COLOR_TYPE_GRAY;
            depth = 1;
        } else if (picture_.kind == picture::PictureKind::Rgb) {
            colourType = PNG_COLOR_TYPE_RGB;
        } else if (picture_.kind == picture::PictureKind::Palette4) {
            depth = 4;
        }
        png_set_IHDR(png_, info_, picture_.width, picture_.height, depth, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            for (const picture::Rgb &c : picture_.palette)
                entries_.push_back({c.red, c.green, c.blue});
            png_set_PLTE(png_, info_, entries_.data(), static_cast<int>(entries_.size()));
        }
        if (picture_.horizontalDpi != 0 && picture_.verticalDpi != 0)
            png_set_pHYs(png_, info_, picture::dotsPerMetre(picture_.horizontalDpi),
                         picture::dotsPerMetre(picture_.verticalDpi), PNG_RESOLUTION_METER);
        png_write_info(png_, info_);
    }

    // libpng reports errors by jumping back here; each step holds nothing that needs
    // destroying, so the jump skips no destructor.
    template <typename Step> void guarded(Step step) {
        if (setjmp(png_jmpbuf(png_)) != 0)
            throw ToolError(ExitTrouble, "cannot write " + name_ + ": " + failure_);
        step();
    }

    static PngWriter &self(png_structp png) {
        return *static_cast<PngWriter *>(png_get_io_ptr(png));
    }
    static void onWrite(png_structp png, png_bytep data, png_size_t length) {
        PngWriter &writer = self(png);
        if (std::fwrite(data, 1, length, writer.out_) != length) {
            writer.failure_ = systemReason(errno);
            png_error(png, "write failed");
        }
    }
    static void onFlush(png_structp png) {
        PngWriter &writer = self(png);
        if (std::fflush(writer.out_) != 0) {
            writer.failure_ = systemReason(errno);
            png_error(png, "write failed");
        }
    }
    static void onError(png_structp png, png_const_charp message) {
        auto *writer = static_cast<PngWriter *>(png_get_error_ptr(png));
        if (writer->failure_.empty()) writer->failure_ = message;
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    picture::Picture picture_;
    picture::RowPixels pixels_;
    std::FILE *out_;
    std::string name_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<png_color> entries_;
    std::vector<uint8_t> buffer_;
    std::string failure_;
};

} // namespace

std::unique_ptr<ImageWriter> makePngWriter(const picture::Picture &picture, std::FILE *out,
                                           const std::string &name) {
    return std::make_unique<PngWriter>(picture, out, name);
}

} // namespace gemimg::tool
