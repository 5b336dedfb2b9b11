#include "picture_stream.h"

#include <gemimg/picture/linked_module.h>

#include <algorithm>
#include <cstdlib>

namespace gemimg::web {
namespace {

// The rows of one read() are held at once; a very wide picture gets fewer rows per call.
constexpr uint64_t kMaxPixelsPerRead = uint64_t{16} << 20;

// malloc, not a container, so that a file too large for memory is a message, not a trap.
uint8_t *allocate(uint32_t size) {
    return size > 0 ? static_cast<uint8_t *>(std::malloc(size)) : nullptr;
}

picture::SessionOptions optionsFor(RowForm form) {
    picture::SessionOptions options;
    // Shown, a picture stops where a cut file's data does, known as soon as that row is read;
    // saved, it has every row the module delivers, as gemimg writes it.
    options.watchEachRow = form != RowForm::Png;
    return options;
}

} // namespace

PictureStream::PictureStream(uint32_t fileSize, RowForm form)
    : form_(form), bytes_(allocate(fileSize)), fileSize_(fileSize),
      input_(std::span<const uint8_t>(bytes_, bytes_ ? fileSize : 0)),
      session_(picture::linkedModuleRoutines(), input_, optionsFor(form)) {}

PictureStream::~PictureStream() {
    std::free(pixels_);
    std::free(bytes_);
}

StreamState PictureStream::open() {
    if (state() != StreamState::Empty) return state();
    if (!ok()) {
        failed_ = true;
        failure_ = "there is not enough memory to hold the file";
        return state();
    }
    if (session_.open() != StreamState::Reading) return state();
    const picture::Picture &picture = *session_.picture();
    if (picture.width == 0 || picture.height == 0) {
        failed_ = true;
        failure_ = "the module describes a picture of no pixels";
        return state();
    }
    rowPixels_.emplace(picture);
    pngForm_ = picture::pngFormOf(picture);
    return state();
}

bool PictureStream::reduceTo(uint32_t width, uint32_t height) {
    if (form_ != RowForm::Reduced || reduced_ || !rowPixels_) return false;
    const picture::Picture &picture = *session_.picture();
    // The sums and the result are small; only a size far beyond a thumbnail's is refused.
    const uint64_t pixels =
        uint64_t{std::min(width, picture.width)} * std::min(height, picture.height);
    if (pixels > kMaxPixelsPerRead) return false;
    reduced_.emplace(picture.width, picture.height, width, height);
    return true;
}

uint32_t PictureStream::rowBytes() const {
    if (!rowPixels_) return 0;
    switch (form_) {
    case RowForm::Rgba:
        return 4 * rowPixels_->width();
    case RowForm::Png:
        return static_cast<uint32_t>(pngForm_->rowBytes);
    case RowForm::Reduced:
        return reduced_ ? 4 * reduced_->width() : 0;
    }
    return 0;
}

const uint8_t *PictureStream::pixels() const {
    if (form_ == RowForm::Reduced) return reduced_ ? reduced_->pixels() : nullptr;
    return pixels_;
}

bool PictureStream::reserveRows(uint32_t rows) {
    if (form_ == RowForm::Reduced || rows <= pixelRows_) return true;
    const std::size_t size = std::size_t{rowBytes()} * rows;
    auto *grown = static_cast<uint8_t *>(std::realloc(pixels_, size));
    if (grown == nullptr) return false;
    pixels_ = grown;
    pixelRows_ = rows;
    return true;
}

uint32_t PictureStream::read(uint32_t maxRows) {
    if (state() != StreamState::Reading || maxRows == 0) return 0;
    if (form_ == RowForm::Reduced && !reduced_) return 0;
    const picture::Picture &picture = *session_.picture();
    const uint64_t widest = std::max<uint64_t>(1, kMaxPixelsPerRead / picture.width);
    const uint32_t wanted = static_cast<uint32_t>(
        std::min<uint64_t>({maxRows, widest, uint64_t{picture.height} - rowsRead()}));
    if (!reserveRows(wanted)) {
        failed_ = true;
        failure_ = "there is not enough memory for its rows";
        return 0;
    }
    firstRow_ = rowsRead();
    const uint32_t got = session_.read(*this, wanted);
    if (form_ == RowForm::Reduced) passOnHeldRows();
    return got;
}

bool PictureStream::row(uint32_t index, std::span<const uint8_t> delivered) {
    if (form_ == RowForm::Reduced) {
        held_.push_back({index, std::vector<uint8_t>(std::size_t{4} * rowPixels_->width())});
        rowPixels_->toRgba(delivered.data(), held_.back().rgba.data());
        uncoloured_ += rowPixels_->uncolouredPixels(delivered.data());
        return true;
    }
    const std::size_t slot = index - firstRow_;
    if (slot >= pixelRows_) return false;
    uint8_t *out = pixels_ + std::size_t{rowBytes()} * slot;
    if (form_ == RowForm::Rgba) {
        rowPixels_->toRgba(delivered.data(), out);
        uncoloured_ += rowPixels_->uncolouredPixels(delivered.data());
    } else if (pngForm_->rowPixels == picture::PngRowPixels::Rgb) {
        rowPixels_->toRgb(delivered.data(), out);
    } else {
        rowPixels_->toPacked(delivered.data(), out);
    }
    return true;
}

// The rows known to be the file's own go into the reduced picture; once reading is over, a
// cut file's rows from its data's end are dropped.
void PictureStream::passOnHeldRows() {
    const StreamState now = state();
    uint32_t own = session_.rowsOfTheFile();
    if (now == StreamState::Done) own = rowsRead();
    while (!held_.empty() && held_.front().index < own) {
        reduced_->addRow(held_.front().rgba.data());
        held_.pop_front();
    }
    if (now == StreamState::Reading) return;
    held_.clear();
    reduced_->finish();
}

} // namespace gemimg::web
