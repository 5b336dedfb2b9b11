#include <gemimg/picture/row_bytes.h>
#include <gemimg/picture/session.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace gemimg::picture {
namespace {

template <typename Fn> VwRoutine routine(Fn *fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

} // namespace

std::string refusalMessage(const std::string &refusal) {
    return "not a GEM raster image: " + refusal;
}

PictureSession::PictureSession(const picture::ModuleRoutines &module, PictureInput &input,
                               const SessionOptions &options)
    : module_(module), input_(input), options_(options) {
    file_.file.Read = &readFile;
    file_.file.Seek = &seekFile;
    file_.owner = this;
}

PictureSession::~PictureSession() {
    releaseBlocks();
}

std::size_t PictureSession::headerBytesNeeded(std::span<const uint8_t> start) {
    const std::optional<HeaderWords> words = readHeaderWords(start);
    if (!words) return kHeaderBytes;
    const std::size_t headerBytes = 2u * words->headerWords;
    return std::clamp(headerBytes, kHeaderBytes, kHeaderLookBytes);
}

// The two user words carry the session's address, so that any number can be open at once.
PictureSession *PictureSession::sessionOf(uint32_t user1, uint32_t user2) {
    const auto address = static_cast<uintptr_t>((uint64_t{user2} << 32) | user1);
    return reinterpret_cast<PictureSession *>(address);
}

int32_t PictureSession::readFile(HostFile *file, void *buffer, uint32_t count,
                                 uint32_t *countRead) {
    PictureSession &self = *reinterpret_cast<FileRecord *>(file)->owner;
    PictureInput &input = self.input_;
    const uint64_t offset = self.fileOffset_;
    const uint32_t got = input.readAt(offset, static_cast<uint8_t *>(buffer), count);
    const uint64_t size = input.size();
    const uint64_t there = offset < size ? std::min<uint64_t>(count, size - offset) : 0;
    if (!input.complete() && got < count) {
        // Not a failure: the rest has not arrived. The first such read is the one to wait for.
        if (!self.starved_) self.starvedUntil_ = offset + count;
        self.starved_ = true;
    } else if (got < there && !self.readFailed_) {
        self.readFailed_ = true;
        self.failedAt_ = offset + got;
    }
    self.lastReadAt_ = offset;
    self.furthestAsked_ = std::max(self.furthestAsked_, offset + count);
    self.fileOffset_ += got;
    self.bytesRead_ += got;
    *countRead = got;
    return got < there ? -1 : 0;
}

int32_t PictureSession::seekFile(HostFile *file, uint32_t, uint32_t offset) {
    reinterpret_cast<FileRecord *>(file)->owner->fileOffset_ = offset;
    return 0;
}

int32_t PictureSession::onImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2) {
    PictureSession *self = sessionOf(user1, user2);
    if (header != nullptr) {
        self->header_ = *header;
        self->haveHeader_ = true;
    }
    return 0;
}

int32_t PictureSession::onPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                       uint32_t user2) {
    sessionOf(user1, user2)
        ->moduleColours_.push_back(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    return 0;
}

int32_t PictureSession::onImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    PictureSession *self = sessionOf(user1, user2);
    const uint32_t index = self->boundaryRows_ + self->rowsDelivered_;
    ++self->rowsDelivered_;
    if (row == nullptr) return 0;
    // The row buffer holds it until the next row, which comes after the position is told.
    self->lastRow_ = std::span(row, self->rowBytes_);
    // A row decoded after a starved read may hold bytes the module made up for those that have
    // not arrived: it is withheld, and decoded again once they have.
    if (self->starved_ || self->sinkStopped_ || self->sink_ == nullptr) return 0;
    if (!self->sink_->row(index, self->lastRow_)) {
        self->sinkStopped_ = true;
        return 0;
    }
    ++self->rowsInCall_;
    return 0;
}

int32_t PictureSession::onNotify(int32_t kind, int32_t, uint32_t user1, uint32_t user2) {
    PictureSession *self = sessionOf(user1, user2);
    if (kind == NotifyImageDone) {
        self->imageDone_ = true;
        return 0;
    }
    if (kind != NotifyRowDone) return 0;
    const bool pause = self->pauseEveryRow_ || self->starved_ || self->sinkStopped_ ||
                       self->readFailed_ ||
                       (self->rowsWanted_ != 0 && self->rowsInCall_ >= self->rowsWanted_);
    return pause ? 1 : 0;
}

int32_t PictureSession::onEveryPlane(uint32_t, uint32_t, uint32_t user1, uint32_t user2) {
    PictureSession *self = sessionOf(user1, user2);
    self->askedEveryPlane_ = true;
    return 1;
}

// Until a file has arrived whole its size is not known, and a header longer than the file is
// only caught once it is.
HeaderCheck PictureSession::runHeaderCheck() const {
    std::vector<uint8_t> start(std::min<uint64_t>(input_.size(), kHeaderLookBytes));
    const uint32_t got = input_.readAt(0, start.data(), static_cast<uint32_t>(start.size()));
    start.resize(got);
    const uint64_t size = input_.complete() ? input_.size() : std::numeric_limits<uint64_t>::max();
    return checkHeader(start, size);
}

SessionState PictureSession::fail(SessionError error, std::string message) {
    releaseBlocks();
    error_ = error;
    state_ = error == SessionError::Refused ? SessionState::Refused : SessionState::Failed;
    message_ = std::move(message);
    return state_;
}

SessionState PictureSession::open() {
    if (state_ != SessionState::Empty) return state_;
    check_ = runHeaderCheck();
    checkedWithSize_ = input_.complete();
    if (input_.complete() && !input_.failure().empty())
        return fail(SessionError::Read, "reading at byte 0 failed: " + input_.failure());
    if (!check_.refusal.empty() && !options_.force)
        return fail(SessionError::Refused, refusalMessage(check_.refusal));

    if (!openBlocks()) return state_;
    if (!openStream()) return state_;
    start_ = tell();
    // Every later opening reads what this one read: the header and the data's first block.
    openReadEnd_ = std::max<uint64_t>(furthestAsked_, kHeaderLookBytes);
    startReadAt_ = lastReadAt_;
    if (!planPicture()) return state_;
    state_ = SessionState::Reading;
    return state_;
}

bool PictureSession::openBlocks() {
    proc_ = module_.VwAllocProc();
    if (proc_ != nullptr) module_.VwLocalUp(&file_.file, &local_, proc_);
    if (local_ == nullptr) {
        fail(SessionError::Memory, "the module has no memory for it");
        return false;
    }
    // VwLocalUp has reset every routine slot, so the words and routines go in after it.
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    module_.VwSetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), proc_);
    module_.VwSetSoRtn(SoIdImageHeader, routine(&onImageHeader), proc_);
    module_.VwSetSoRtn(SoIdPaletteColor, routine(&onPaletteColor), proc_);
    module_.VwSetSoRtn(SoIdImageRow, routine(&onImageRow), proc_);
    module_.VwSetSoRtn(SoIdNotify, routine(&onNotify), proc_);
    if (options_.planes == PlanePreference::Every)
        module_.VwSetSoRtn(SoIdEveryPlane, routine(&onEveryPlane), proc_);
    return true;
}

// VwStreamOpen and VwStreamSection; every block is read afresh from the input as it is now.
bool PictureSession::openStream() {
    closeStream();
    starved_ = false;
    starvedUntil_ = 0;
    haveHeader_ = false;
    moduleColours_.clear();
    askedEveryPlane_ = false;
    imageDone_ = false;
    rowsDelivered_ = 0;
    FormatInfo info{};
    const int16_t status = module_.VwStreamOpen(local_, FileIdGemImg, 0, &info, proc_);
    if (status == VwNoMemory) {
        fail(SessionError::Memory, "the module has no memory for it");
        return false;
    }
    if (status != VwOk) {
        openStatus_ = status;
        fail(SessionError::ModuleRefused,
             "the module refused it (status " + std::to_string(status) + ")");
        return false;
    }
    streamOpen_ = true;
    formatName_.assign(info.name, strnlen(info.name, sizeof info.name));
    module_.VwStreamSection(local_, proc_);
    if (!haveHeader_) {
        fail(SessionError::NoHeader, "the module sent no image header");
        return false;
    }
    rowBytes_ = picture::rowBytesFor(header_);
    return checkInput();
}

bool PictureSession::planPicture() {
    const HeaderWords *words = check_.header ? &*check_.header : nullptr;
    // Asked, the module gives every plane where it has a layout for them (one byte or three per
    // pixel) and its default of planes 1 to 4 otherwise.
    everyPlane_ = askedEveryPlane_ && header_.imageType != TypePlanar16;

    // The header check's warnings tell what the module's default delivery lacks; a picture of
    // every plane lacks none of it.
    faithful_ = everyPlane_ || check_.warnings.empty();
    if (!everyPlane_) warnings_ = check_.warnings;

    PictureSources sources;
    sources.header = &header_;
    sources.rowBytes = rowBytes_;
    sources.moduleColours = moduleColours_;
    sources.everyPlane = everyPlane_;
    if (words) {
        sources.fileHeader = words;
        sources.filePalette = &check_.filePalette;
    }
    PicturePlan plan = picture::planPicture(sources, options_.palette);
    if (!plan.picture) {
        fail(SessionError::Picture, plan.error);
        return false;
    }
    warnings_.insert(warnings_.end(), plan.warnings.begin(), plan.warnings.end());
    picture_ = std::move(plan.picture);
    return true;
}

uint32_t PictureSession::planesShown() const {
    if (everyPlane_ && check_.header) return check_.header->planes;
    switch (header_.imageType) {
    case TypeMono:
        return 1;
    case TypePlanar16:
        return 4;
    default:
        return header_.bitsPerPixel;
    }
}

std::string PictureSession::unfaithfulReason() const {
    if (faithful_) return {};
    std::string why;
    for (const std::string &warning : warnings_)
        why += (why.empty() ? "" : "; ") + warning;
    return "this GEM raster image cannot be shown faithfully: " + why;
}

SaveData PictureSession::tell() {
    module_.VwStreamTell(local_, proc_);
    SaveData data{};
    module_.VwGetData(&data, proc_);
    return data;
}

// A read that brought less than the input holds is a failure the module cannot see: it takes
// it for the end of the file.
bool PictureSession::checkInput() {
    if (!readFailed_) return true;
    std::string message = "reading at byte " + std::to_string(failedAt_) + " failed";
    if (const std::string reason = input_.failure(); !reason.empty()) message += ": " + reason;
    fail(SessionError::Read, std::move(message));
    return false;
}

bool PictureSession::watching() const {
    return options_.watchEachRow || !input_.complete() || starved_;
}

PictureSession::BytesStillNeeded PictureSession::bytesStillNeeded() const {
    switch (state_) {
    case SessionState::Empty:
        return {0, 0};
    case SessionState::Reading:
        // A read goes on from the module's block, or returns to the boundary (or the data's
        // start) after opening the stream again; rechecking the header takes the file's start.
        return {openReadEnd_, boundary_ ? boundaryReadAt_ : startReadAt_};
    default:
        return {0, std::numeric_limits<uint64_t>::max()};
    }
}

uint32_t PictureSession::rowsOfTheFile() const {
    if (dataEndRow_ != 0) return dataEndRow_ - 1;
    return boundary_ || watching() ? boundaryRows_ : rowsRead_;
}

// Opens the stream again, so that every block is read afresh from what has arrived, and returns
// to the boundary after the last row known to be the file's own, or to the data's start (whose
// counters a finished or starved decode has moved on).
bool PictureSession::reopenAtBoundary() {
    if (!openStream()) return false;
    module_.VwSetData(boundary_ ? &*boundary_ : &start_, proc_);
    module_.VwStreamSeek(local_, proc_);
    rowsDelivered_ = 0;
    imageDone_ = false;
    return checkInput();
}

uint32_t PictureSession::read(RowSink &sink, uint32_t maxRows) {
    if (state_ != SessionState::Reading) return 0;
    if (input_.complete() && !checkedWithSize_) {
        // Only now is the file's size known, which its header must fit in.
        check_ = runHeaderCheck();
        checkedWithSize_ = true;
        if (!check_.refusal.empty() && !options_.force) {
            fail(SessionError::Refused, refusalMessage(check_.refusal));
            return 0;
        }
    }
    if (starved_) {
        // Trying again pays once the block the module stopped in is complete, and once at least
        // half as much has arrived again as the last attempt decoded past the boundary, so that
        // the rows decoded twice cost no more than the file itself.
        if (!input_.complete() && input_.size() < retryAt_) return 0;
        if (!reopenAtBoundary()) return 0;
    }
    sink_ = &sink;
    sinkStopped_ = false;
    rowsWanted_ = maxRows;
    rowsInCall_ = 0;
    const uint32_t handed = watching() ? readWatched(maxRows) : readStraight(maxRows);
    sink_ = nullptr;
    return handed;
}

// One row per module call: the position told after each is the boundary to return to, and shows
// where a complete file's data runs out.
uint32_t PictureSession::readWatched(uint32_t maxRows) {
    pauseEveryRow_ = true;
    bool stalled = false;
    if (input_.complete() && !dataEnd_) {
        // The rows up to the boundary are the file's own.
        dataEnd_.emplace(input_.size());
        dataEnd_->startAfter(boundaryRows_, boundary_ ? boundary_->position : start_.position);
    }
    while (!imageDone_ && !sinkStopped_ && (maxRows == 0 || rowsInCall_ < maxRows)) {
        const uint32_t before = rowsDelivered_;
        module_.VwStreamRead(local_, proc_);
        if (!checkInput()) break;
        if (starved_) {
            const uint64_t from = boundary_ ? boundary_->position : start_.position;
            const uint64_t tried = input_.size() > from ? input_.size() - from : 0;
            retryAt_ = std::max(starvedUntil_, input_.size() + tried / 2);
            break;
        }
        if (rowsDelivered_ == before) {
            stalled = true;
            break;
        }
        const SaveData here = tell();
        const uint32_t rows = boundaryRows_ + rowsDelivered_;
        if (dataEnd_ && dataEnd_->afterRow(rows, here.position, lastRow_)) {
            dataRanOut(*dataEnd_->firstRowPastData());
            break;
        }
        boundary_ = here;
        boundaryReadAt_ = lastReadAt_;
        boundaryRows_ = rows;
        rowsDelivered_ = 0;
    }
    pauseEveryRow_ = false;
    rowsRead_ += rowsInCall_;
    finishRead(stalled);
    return rowsInCall_;
}

// The module reads on through the rows unless the sink stops it or maxRows are out.
uint32_t PictureSession::readStraight(uint32_t maxRows) {
    bool stalled = false;
    while (!imageDone_ && !sinkStopped_ && (maxRows == 0 || rowsInCall_ < maxRows)) {
        const uint32_t before = rowsDelivered_;
        module_.VwStreamRead(local_, proc_);
        if (!checkInput()) break;
        if (rowsDelivered_ == before) {
            stalled = true;
            break;
        }
    }
    rowsRead_ += rowsInCall_;
    if (state_ == SessionState::Reading && imageDone_ && tell().position > input_.size()) {
        // Read straight through, the module only moves forward: ending past the file's size
        // means some row was decoded from bytes the file does not have. Which one is found by
        // reading the file once more, pausing after every row.
        findDataEnd();
        return rowsInCall_;
    }
    finishRead(stalled);
    return rowsInCall_;
}

void PictureSession::finishRead(bool stalled) {
    if (state_ != SessionState::Reading || sinkStopped_ || starved_) return;
    const uint32_t height = picture_->height;
    const uint32_t total = boundaryRows_ + rowsDelivered_;
    if (imageDone_ || total >= height) {
        state_ = SessionState::Done;
        closeStream();
    } else if (stalled) {
        fail(SessionError::Stopped, "the module stopped after " + std::to_string(total) + " of " +
                                        std::to_string(height) + " rows");
    }
}

void PictureSession::findDataEnd() {
    boundary_.reset();
    boundaryRows_ = 0;
    if (!reopenAtBoundary()) return;
    DataEndWatch watch(input_.size());
    watch.startAfter(0, start_.position);
    sink_ = nullptr;
    pauseEveryRow_ = true;
    uint32_t rows = 0;
    while (!imageDone_) {
        const uint32_t before = rowsDelivered_;
        module_.VwStreamRead(local_, proc_);
        if (!checkInput()) return;
        if (rowsDelivered_ == before) break;
        rows = rowsDelivered_;
        if (watch.afterRow(rows, tell().position, lastRow_)) break;
    }
    pauseEveryRow_ = false;
    dataRanOut(watch.firstRowPastData().value_or(watch.rowsOfTheFile() + 1));
}

void PictureSession::dataRanOut(uint32_t row) {
    dataEndRow_ = row;
    state_ = SessionState::DataRanOut;
    message_ = "the file is cut short: its image data runs out in row " + std::to_string(row) +
               " of " + std::to_string(picture_->height);
    closeStream();
}

void PictureSession::closeStream() {
    if (streamOpen_) module_.VwStreamClose(local_, proc_);
    streamOpen_ = false;
}

void PictureSession::releaseBlocks() {
    closeStream();
    if (local_ != nullptr) {
        HostFile *returned = nullptr;
        module_.VwLocalDown(local_, &returned);
        local_ = nullptr;
    }
    if (proc_ != nullptr) module_.VwFreeProc(proc_);
    proc_ = nullptr;
}

} // namespace gemimg::picture
