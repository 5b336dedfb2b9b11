#include "picture_stream.h"

#include "page_limits.h"

#include <gemimg_core.h>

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

} // namespace

PictureStream::PictureStream(uint32_t fileSize, RowForm form)
    : form_(form), bytes_(allocate(fileSize)), fileSize_(fileSize) {}

PictureStream::~PictureStream() {
    gemimg_close(picture_);
    std::free(pngPixels_);
    std::free(pixels_);
    std::free(bytes_);
}

StreamState PictureStream::state() const {
    if (failed_) return StreamState::Failed;
    return static_cast<StreamState>(gemimg_state(picture_));
}

std::string_view PictureStream::message() const {
    return failed_ ? std::string_view(failure_) : std::string_view(gemimg_message(picture_));
}

const picture::PictureSession *PictureStream::session() const {
    return library::sessionOf(picture_);
}

StreamState PictureStream::fail(const char *message) {
    failed_ = true;
    failure_ = message;
    return state();
}

StreamState PictureStream::open() {
    if (state() != StreamState::Empty) return state();
    if (!ok()) return fail("there is not enough memory to hold the file");
    // Shown, a picture stops where a cut file's data does, known as soon as that row is read;
    // saved, it has every row the module delivers, as gemimg writes it.
    const GemimgOptions options{sizeof(GemimgOptions), 0, 0, 0, form_ != RowForm::Png};
    // The page's copy of the file stays where it is until the stream goes.
    picture_ = gemimg_open_memory_borrowed(bytes_, bytes_ ? fileSize_ : 0, &options);
    if (picture_ == nullptr) return fail("there is not enough memory to read the file");
    if (state() != StreamState::Reading) return state();
    GemimgFacts facts{};
    facts.size = sizeof facts;
    gemimg_facts(picture_, &facts);
    if (facts.width == 0 || facts.height == 0)
        return fail("the module describes a picture of no pixels");
    width_ = facts.width;
    height_ = facts.height;
    palette_.resize(std::size_t{3} * facts.palette_entries);
    gemimg_palette(picture_, palette_.data(), facts.palette_entries);
    pngForm_ = picture::pngFormOf(*session()->picture());
    keepsPngRows_ =
        form_ == RowForm::Rgba && uint64_t{pngForm_->rowBytes} * height_ <= kMaxKeptPngBytes;
    return state();
}

bool PictureStream::reduceTo(uint32_t width, uint32_t height) {
    if (form_ != RowForm::Reduced || reduced_ || !pngForm_) return false;
    // The sums and the result are small; only a size far beyond a thumbnail's is refused.
    const uint64_t pixels = uint64_t{std::min(width, width_)} * std::min(height, height_);
    if (pixels > kMaxPixelsPerRead) return false;
    reduced_.emplace(width_, height_, width, height);
    return true;
}

uint32_t PictureStream::rowBytes() const {
    if (!pngForm_) return 0;
    switch (form_) {
    case RowForm::Rgba:
        return 4 * width_;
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
    auto *grown = static_cast<uint8_t *>(std::realloc(pixels_, std::size_t{rowBytes()} * rows));
    if (grown == nullptr) return false;
    pixels_ = grown;
    if (keepsPngRows_) {
        grown = static_cast<uint8_t *>(std::realloc(pngPixels_, pngForm_->rowBytes * rows));
        if (grown == nullptr) return false;
        pngPixels_ = grown;
    }
    pixelRows_ = rows;
    return true;
}

uint32_t PictureStream::read(uint32_t maxRows) {
    if (state() != StreamState::Reading || maxRows == 0) return 0;
    if (form_ == RowForm::Reduced && !reduced_) return 0;
    const uint64_t widest = std::max<uint64_t>(1, kMaxPixelsPerRead / width_);
    const uint32_t wanted = static_cast<uint32_t>(
        std::min<uint64_t>({maxRows, widest, uint64_t{height_} - rowsRead()}));
    if (!reserveRows(wanted)) {
        fail("there is not enough memory for its rows");
        return 0;
    }
    const std::size_t rgbaBytes = std::size_t{4} * width_;
    switch (form_) {
    case RowForm::Rgba: {
        const GemimgRows both[] = {{GEMIMG_PIXELS_RGBA, pixels_, rgbaBytes},
                                   {GEMIMG_PIXELS_PACKED, pngPixels_, pngForm_->rowBytes}};
        return gemimg_read_rows(picture_, wanted, both, keepsPngRows_ ? 2 : 1);
    }
    case RowForm::Png:
        return gemimg_read(picture_, wanted, GEMIMG_PIXELS_PACKED, pixels_, pngForm_->rowBytes);
    case RowForm::Reduced: {
        // Straight into the held rows, after those still waiting.
        const std::size_t waiting = held_.size();
        held_.resize(waiting + rgbaBytes * wanted);
        const uint32_t got =
            gemimg_read(picture_, wanted, GEMIMG_PIXELS_RGBA, held_.data() + waiting, rgbaBytes);
        held_.resize(waiting + rgbaBytes * got);
        passOnHeldRows();
        return got;
    }
    }
    return 0;
}

// The rows known to be the file's own go into the reduced picture; once reading is over, a
// cut file's rows from its data's end are dropped.
void PictureStream::passOnHeldRows() {
    const StreamState now = state();
    uint32_t own = gemimg_rows_of_the_file(picture_);
    if (now == StreamState::Done) own = rowsRead();
    const std::size_t rgbaBytes = std::size_t{4} * width_;
    const std::size_t held = held_.size() / rgbaBytes;
    const std::size_t passed = own > heldFirst_ ? std::min<std::size_t>(held, own - heldFirst_) : 0;
    for (std::size_t row = 0; row < passed; ++row)
        reduced_->addRow(held_.data() + row * rgbaBytes);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(passed * rgbaBytes));
    heldFirst_ += static_cast<uint32_t>(passed);
    if (now == StreamState::Reading) return;
    held_.clear();
    reduced_->finish();
}

} // namespace gemimg::web
