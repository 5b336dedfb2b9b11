// PNG in the form the picture layer chooses for the picture (png_form.h): 1-bit grey, a 1-, 4- or
// 8-bit palette keeping the delivered indexes, or RGB, with pHYs where the file gives a
// resolution. The rows are filtered as their kind compresses best and deflated by zlib, but for
// runs of rows that repeat earlier ones, which are written as copies.
#include "image_writer.h"
#include "tool_error.h"

#include <gemimg/picture/png_form.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/png_stream/png_chunks.h>
#include <gemimg/png_stream/png_filter.h>
#include <gemimg/png_stream/row_deflater.h>

#include <cerrno>
#include <new>
#include <vector>

namespace gemimg::tool {
namespace {

using png_stream::appendBigEndian;
using png_stream::PngChunks;
using png_stream::PngIdatChunks;
using png_stream::PngRowFilter;
using png_stream::RowDeflater;

class PngWriter final : public ImageWriter {
  public:
    PngWriter(const picture::Picture &picture, std::FILE *out, const std::string &name, int level)
        : picture_(picture), form_(picture::pngFormOf(picture)), pixels_(picture), out_(out),
          name_(name), chunks_([this](std::span<const uint8_t> bytes) { writeOut(bytes); }),
          idat_(chunks_),
          filter_(form_.rowBytes, isRgb() ? 3 : 1,
                  isRgb() ? PngRowFilter::Choice::SmallestSum : PngRowFilter::Choice::None) {
        writeHeader();
        guarded([&] {
            // zlib's filtered strategy favours the small values filters leave, as for RGB.
            const int strategy = isRgb() ? Z_FILTERED : Z_DEFAULT_STRATEGY;
            deflater_ = std::make_unique<RowDeflater>(
                level, strategy, [this](std::span<const uint8_t> bytes) { idat_.add(bytes); });
        });
        row_.resize(form_.rowBytes);
    }

    void writeRow(std::span<const uint8_t> row) override {
        if (isRgb()) {
            pixels_.toRgb(row.data(), row_.data());
        } else {
            pixels_.toPacked(row.data(), row_.data());
        }
        const PngRowFilter::Filtered filtered = filter_.filter(row_);
        guarded([&] { deflater_->addRow(filtered.bytes, filtered.zeros); });
    }

    void finish() override {
        guarded([&] { deflater_->finish(); });
        idat_.finish();
        chunks_.chunk("IEND", {});
        if (std::fflush(out_) != 0) cannotWrite(errno);
    }

  private:
    bool isRgb() const { return form_.rowPixels == picture::PngRowPixels::Rgb; }

    void writeHeader() {
        std::vector<uint8_t> header;
        appendBigEndian(header, picture_.width);
        appendBigEndian(header, picture_.height);
        // Depth, colour type, deflate, PNG's one filter method, no interlace.
        header.insert(header.end(),
                      {form_.bitDepth, static_cast<uint8_t>(form_.colourType), 0, 0, 0});
        chunks_.chunk("IHDR", header);
        if (form_.colourType == picture::PngColourType::Palette) {
            std::vector<uint8_t> entries;
            for (const picture::Rgb &c : form_.palette)
                entries.insert(entries.end(), {c.red, c.green, c.blue});
            chunks_.chunk("PLTE", entries);
        }
        if (form_.pixelsPerMetreX != 0) {
            std::vector<uint8_t> density;
            appendBigEndian(density, form_.pixelsPerMetreX);
            appendBigEndian(density, form_.pixelsPerMetreY);
            density.push_back(1); // per metre
            chunks_.chunk("pHYs", density);
        }
    }

    void writeOut(std::span<const uint8_t> bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) cannotWrite(errno);
    }

    [[noreturn]] void cannotWrite(int errorNumber) const {
        throw ToolError(ExitTrouble, "cannot write " + name_ + ": " + systemReason(errorNumber));
    }

    // zlib that has no memory is a failure to write the file.
    template <typename Step> void guarded(Step step) {
        try {
            step();
        } catch (const std::bad_alloc &) {
            throw ToolError(ExitTrouble, "cannot write " + name_ + ": out of memory");
        }
    }

    picture::Picture picture_;
    picture::PngForm form_;
    picture::RowPixels pixels_;
    std::FILE *out_;
    std::string name_;
    PngChunks chunks_;
    PngIdatChunks idat_;
    PngRowFilter filter_;
    std::unique_ptr<RowDeflater> deflater_;
    std::vector<uint8_t> row_;
};

} // namespace

std::unique_ptr<ImageWriter> makePngWriter(const picture::Picture &picture, std::FILE *out,
                                           const std::string &name, int level) {
    return std::make_unique<PngWriter>(picture, out, name, level);
}

} // namespace gemimg::tool
