#include "picture_stream.h"

#include <gemimg/host/linked_module.h>

#include <algorithm>
#include <cstdlib>

namespace gemimg::web {
namespace {

// The RGBA rows of one read() are held at once; a very wide picture gets fewer rows per call.
constexpr uint64_t kMaxPixelsPerRead = uint64_t{16} << 20;

// malloc, not a container, so that a file too large for memory is a message, not a trap.
uint8_t *allocate(uint32_t size) {
    return size > 0 ? static_cast<uint8_t *>(std::malloc(size)) : nullptr;
}

picture::SessionOptions pageOptions() {
    picture::SessionOptions options;
    // The page shows each row as it comes and stops where a cut file's data does.
    options.watchEachRow = true;
    return options;
}

} // namespace

PictureStream::PictureStream(uint32_t fileSize)
    : bytes_(allocate(fileSize)), fileSize_(fileSize),
      input_(std::span<const uint8_t>(bytes_, bytes_ ? fileSize : 0)),
      session_(host::linkedModuleRoutines(), input_, pageOptions()) {}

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
    return state();
}

bool PictureStream::reserveRows(uint32_t rows) {
    if (rows <= pixelRows_) return true;
    const std::size_t rowSize = std::size_t{4} * session_.picture()->width;
    auto *grown = static_cast<uint8_t *>(std::realloc(pixels_, rowSize * rows));
    if (grown == nullptr) return false;
    pixels_ = grown;
    pixelRows_ = rows;
    return true;
}

uint32_t PictureStream::read(uint32_t maxRows) {
    if (state() != StreamState::Reading) return 0;
    const picture::Picture &picture = *session_.picture();
    const uint64_t widest = std::max<uint64_t>(1, kMaxPixelsPerRead / picture.width);
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(
        {std::max<uint32_t>(maxRows, 1), widest, uint64_t{picture.height} - rowsRead()}));
    if (!reserveRows(wanted)) {
        failed_ = true;
        failure_ = "there is not enough memory for its rows";
        return 0;
    }
    firstRow_ = rowsRead();
    return session_.read(*this, wanted);
}

bool PictureStream::row(uint32_t index, std::span<const uint8_t> delivered) {
    const std::size_t slot = index - firstRow_;
    if (slot >= pixelRows_) return false;
    uint8_t *out = pixels_ + std::size_t{4} * session_.picture()->width * slot;
    rowPixels_->toRgba(delivered.data(), out);
    uncoloured_ += rowPixels_->uncolouredPixels(delivered.data());
    return true;
}

} // namespace gemimg::web
