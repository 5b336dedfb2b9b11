// PNG through libpng, in the form the picture layer chooses for the picture (png_form.h): 1-bit
// grey, a 1-, 4- or 8-bit palette keeping the delivered indexes, or RGB, with pHYs where the
// file gives a resolution.
#include "image_writer.h"
#include "tool_error.h"

#include <gemimg/picture/png_form.h>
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
        : picture_(picture), form_(picture::pngFormOf(picture)), pixels_(picture), out_(out),
          name_(name) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &onError, &onWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
        if (png_ == nullptr || info_ == nullptr) {
            png_destroy_write_struct(&png_, &info_);
            throw ToolError(ExitTrouble, "cannot write " + name_ + ": out of memory");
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
        buffer_.resize(form_.rowBytes);
        if (form_.rowPixels == picture::PngRowPixels::Rgb)
            pixels_.toRgb(row.data(), buffer_.data());
        else
            pixels_.toPacked(row.data(), buffer_.data());
        guarded([this] { png_write_row(png_, buffer_.data()); });
    }

    void finish() override {
        guarded([this] { png_write_end(png_, nullptr); });
    }

  private:
    void writeHeader() {
        png_set_write_fn(png_, this, &onWrite, &onFlush);
        const int colourType = static_cast<int>(form_.colourType);
        png_set_IHDR(png_, info_, picture_.width, picture_.height, form_.bitDepth, colourType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (form_.colourType == picture::PngColourType::Palette) {
            for (const picture::Rgb &c : form_.palette)
                entries_.push_back({c.red, c.green, c.blue});
            png_set_PLTE(png_, info_, entries_.data(), static_cast<int>(entries_.size()));
        }
        if (form_.pixelsPerMetreX != 0)
            png_set_pHYs(png_, info_, form_.pixelsPerMetreX, form_.pixelsPerMetreY,
                         PNG_RESOLUTION_METER);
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
    picture::PngForm form_;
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
