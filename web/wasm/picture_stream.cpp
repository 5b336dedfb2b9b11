#include "picture_stream.h"

#include <gemimg/host/row_bytes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

namespace gemimg::web {
namespace {

// The RGBA rows of one read() are held at once; a very wide picture gets fewer rows per call.
constexpr uint64_t kMaxPixelsPerRead = uint64_t{16} << 20;

template <typename Fn> VwRoutine routine(Fn *fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

} // namespace

PictureStream::PictureStream(uint32_t fileSize) : fileSize_(fileSize), dataEnd_(fileSize) {
    // malloc, not a container, so that a file too large for memory is a message, not a trap.
    if (fileSize_ > 0) bytes_ = static_cast<uint8_t *>(std::malloc(fileSize_));
    file_.host.Read = &readFile;
    file_.host.Seek = &seekFile;
    file_.owner = this;
}

PictureStream::~PictureStream() {
    closeStream();
    std::free(pixels_);
    std::free(bytes_);
}

// The two user words carry the stream's address, so that several files can be open at once.
PictureStream *PictureStream::streamOf(uint32_t user1, uint32_t user2) {
    const uintptr_t address = static_cast<uintptr_t>((uint64_t{user2} << 32) | user1);
    return reinterpret_cast<PictureStream *>(address);
}

int32_t PictureStream::readFile(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead) {
    MemoryFile *m = reinterpret_cast<MemoryFile *>(file);
    const uint32_t size = m->owner->fileSize_;
    const uint32_t n = m->offset < size ? std::min(count, size - m->offset) : 0;
    if (n > 0) std::memcpy(buffer, m->owner->bytes_ + m->offset, n);
    m->offset += n;
    *countRead = n;
    return 0;
}

int32_t PictureStream::seekFile(HostFile *file, uint32_t, uint32_t offset) {
    reinterpret_cast<MemoryFile *>(file)->offset = offset;
    return 0;
}

int32_t PictureStream::onImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2) {
    PictureStream *self = streamOf(user1, user2);
    if (header != nullptr) {
        self->header_ = *header;
        self->haveHeader_ = true;
    }
    return 0;
}

int32_t PictureStream::onPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                      uint32_t user2) {
    streamOf(user1, user2)
        ->moduleColours_.push_back(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    return 0;
}

int32_t PictureStream::onImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    PictureStream *self = streamOf(user1, user2);
    if (row == nullptr) return 0;
    // The row buffer holds it until the next row, which comes after the position is told.
    self->lastRow_ = std::span(row, self->picture_->rowBytes);
    if (self->rowsInCall_ >= self->pixelRows_) return 0;
    uint8_t *out = self->pixels_ + std::size_t{4} * self->picture_->width * self->rowsInCall_;
    self->rowPixels_->toRgba(row, out);
    self->uncoloured_ += self->rowPixels_->uncolouredPixels(row);
    ++self->rowsInCall_;
    return 0;
}

// A pause after every row: the reader tells the position at each row boundary, which finds the
// row where a cut file's data ends, and read() stops wherever the page asked.
int32_t PictureStream::onNotify(int32_t kind, int32_t, uint32_t user1, uint32_t user2) {
    if (kind == NotifyImageDone) streamOf(user1, user2)->imageDone_ = true;
    return kind == NotifyRowDone ? 1 : 0;
}

StreamState PictureStream::fail(StreamState state, std::string message) {
    closeStream();
    state_ = state;
    message_ = std::move(message);
    return state_;
}

StreamState PictureStream::open() {
    if (state_ != StreamState::Empty) return state_;
    if (!ok()) return fail(StreamState::Failed, "there is not enough memory to hold the file");
    const std::span<const uint8_t> start(
        bytes_, std::min<std::size_t>(fileSize_, picture::kHeaderLookBytes));
    picture::HeaderCheck check = picture::checkHeader(start, fileSize_);
    fileHeader_ = check.header;
    filePalette_ = std::move(check.filePalette);
    if (!check.refusal.empty())
        return fail(StreamState::Refused, "not a GEM raster image: " + check.refusal);
    warnings_ = std::move(check.warnings);

    proc_ = VwAllocProc();
    if (proc_ != nullptr) VwLocalUp(&file_.host, &local_, proc_);
    if (local_ == nullptr) return fail(StreamState::Failed, "the module has no memory for it");
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    VwSetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), proc_);
    VwSetSoRtn(SoIdImageHeader, routine(&onImageHeader), proc_);
    VwSetSoRtn(SoIdPaletteColor, routine(&onPaletteColor), proc_);
    VwSetSoRtn(SoIdImageRow, routine(&onImageRow), proc_);
    VwSetSoRtn(SoIdNotify, routine(&onNotify), proc_);

    FormatInfo info{};
    const int16_t status = VwStreamOpen(local_, FileIdGemImg, 0, &info, proc_);
    if (status == VwNoMemory) return fail(StreamState::Failed, "the module has no memory for it");
    if (status != VwOk)
        return fail(StreamState::Failed,
                    "the module refused it (status " + std::to_string(status) + ")");
    streamOpen_ = true;
    formatName_.assign(info.name, strnlen(info.name, sizeof info.name));
    VwStreamSection(local_, proc_);
    if (!haveHeader_) return fail(StreamState::Failed, "the module sent no image header");
    if (!planPicture()) return state_;
    state_ = StreamState::Reading;
    return state_;
}

bool PictureStream::planPicture() {
    picture::PictureSources sources;
    sources.header = &header_;
    sources.rowBytes = host::rowBytesFor(header_);
    sources.moduleColours = moduleColours_;
    if (fileHeader_) {
        sources.fileHeader = &*fileHeader_;
        sources.filePalette = &filePalette_;
    }
    picture::PicturePlan plan = picture::planPicture(sources, picture::PalettePreference::File);
    if (!plan.picture) {
        fail(StreamState::Failed, plan.error);
        return false;
    }
    warnings_.insert(warnings_.end(), plan.warnings.begin(), plan.warnings.end());
    picture_ = std::move(plan.picture);
    rowPixels_.emplace(*picture_);
    if (picture_->width == 0 || picture_->height == 0) {
        fail(StreamState::Failed, "the module describes a picture of no pixels");
        return false;
    }
    return true;
}

bool PictureStream::reserveRows(uint32_t rows) {
    if (rows <= pixelRows_) return true;
    uint8_t *grown =
        static_cast<uint8_t *>(std::realloc(pixels_, std::size_t{4} * picture_->width * rows));
    if (grown == nullptr) return false;
    pixels_ = grown;
    pixelRows_ = rows;
    return true;
}

uint32_t PictureStream::read(uint32_t maxRows) {
    if (state_ != StreamState::Reading) return 0;
    const uint64_t widest = std::max<uint64_t>(1, kMaxPixelsPerRead / picture_->width);
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(
        {std::max<uint32_t>(maxRows, 1), widest, uint64_t{picture_->height} - rowsRead_}));
    if (!reserveRows(wanted)) {
        fail(StreamState::Failed, "there is not enough memory for its rows");
        return 0;
    }
    rowsInCall_ = 0;
    while (rowsInCall_ < wanted && state_ == StreamState::Reading) {
        const uint32_t before = rowsInCall_;
        VwStreamRead(local_, proc_);
        if (rowsInCall_ == before) {
            fail(StreamState::Failed, "the module stopped after " +
                                          std::to_string(rowsRead_ + rowsInCall_) + " of " +
                                          std::to_string(picture_->height) + " rows");
            break;
        }
        noteBoundary();
    }
    rowsRead_ += rowsInCall_;
    if (state_ == StreamState::Reading && (imageDone_ || rowsRead_ >= picture_->height)) {
        state_ = StreamState::Done;
        closeStream();
    }
    return rowsInCall_;
}

void PictureStream::noteBoundary() {
    VwStreamTell(local_, proc_);
    SaveData save{};
    VwGetData(&save, proc_);
    if (!dataEnd_.afterRow(rowsRead_ + rowsInCall_, save.position, lastRow_)) return;
    dataEndRow_ = *dataEnd_.firstRowPastData();
    state_ = StreamState::DataRanOut;
    message_ = "the file is cut short: its image data runs out in row " +
               std::to_string(dataEndRow_) + " of " + std::to_string(picture_->height);
    closeStream();
}

void PictureStream::closeStream() {
    if (streamOpen_) VwStreamClose(local_, proc_);
    streamOpen_ = false;
    if (local_ != nullptr) {
        HostFile *returned = nullptr;
        VwLocalDown(local_, &returned);
        local_ = nullptr;
    }
    if (proc_ != nullptr) VwFreeProc(proc_);
    proc_ = nullptr;
}

} // namespace gemimg::web
