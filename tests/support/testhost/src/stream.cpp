/*
 * Drives one module through its stream calls and receives the output calls it makes meanwhile. The
 * constructor sets up the module's blocks, registers two user words and installs the output
 * routines; then open, section and read must follow in that order. Each static so routine turns
 * the user words back into its Stream, updates the stream's state, tells the listener and logs the
 * call if asked. read and readAll learn of rows and of the image's end only through that state.
 */
#include <gemimg/host/host_error.h>
#include <gemimg/picture/row_bytes.h>
#include <gemimg/testhost/stream.h>

#include "stream_registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace gemimg::testhost {
namespace {

// The stream whose module call is running on this thread. Its own output calls, which are
// nearly all of them, find it by their words without the registry's lock, which would otherwise
// be taken for every row and notification.
thread_local Stream *callingStream = nullptr;

// Marks `stream` as the calling one for the life of the object; nests.
class CallingStream {
  public:
    // If a listener of stream A calls into stream B, previous_ holds A, and the destructor makes A
    // the calling stream again, also when an exception leaves the scope.
    explicit CallingStream(Stream *stream) : previous_(std::exchange(callingStream, stream)) {}
    ~CallingStream() { callingStream = previous_; }
    CallingStream(const CallingStream &) = delete;
    CallingStream &operator=(const CallingStream &) = delete;

  private:
    Stream *previous_;
};

std::vector<uint8_t> bytesOf(const void *data, std::size_t size) {
    const auto *first = static_cast<const uint8_t *>(data);
    return {first, first + size};
}

} // namespace

// The words are compared even when a stream is calling, because the output may belong to another
// one. Output arriving on another thread, or outside a CallingStream scope, goes through the
// registry.
Stream *Stream::streamFor(uint32_t user1, uint32_t user2) {
    Stream *calling = callingStream;
    if (calling != nullptr && calling->user1_ == user1 && calling->user2_ == user2) return calling;
    return registry::find(user1, user2);
}

// A null result marks an id without a routine, which the constructor uses to check installIds. The
// casts erase the signatures, so the module has to call each routine with the arguments belonging
// to its id.
VwRoutine Stream::routineFor(int32_t id) {
    switch (id) {
    case SoIdNotify:
        return reinterpret_cast<VwRoutine>(&soNotify);
    case SoIdSectionStart:
        return reinterpret_cast<VwRoutine>(&soSectionStart);
    case SoIdImageHeader:
        return reinterpret_cast<VwRoutine>(&soImageHeader);
    case SoIdPaletteBegin:
        return reinterpret_cast<VwRoutine>(&soPaletteBegin);
    case SoIdPaletteColor:
        return reinterpret_cast<VwRoutine>(&soPaletteColor);
    case SoIdPaletteEnd:
        return reinterpret_cast<VwRoutine>(&soPaletteEnd);
    case SoIdImageRow:
        return reinterpret_cast<VwRoutine>(&soImageRow);
    case SoIdEveryPlane:
        return reinterpret_cast<VwRoutine>(&soEveryPlane);
    default:
        return nullptr;
    }
}

Stream::Stream(const Module &module, HostFile *file, StreamListener *listener,
               StreamOptions options)
    : module_(module), file_(file), listener_(listener), options_(std::move(options)) {
    // Checked before anything is allocated, so this throw has nothing to release.
    for (int32_t id : options_.installIds)
        if (routineFor(id) == nullptr)
            throw HostError("Stream: the host has no output routine for id " + std::to_string(id));
    const picture::ModuleRoutines &r = module_.routines();
    if (r.VwAllocProc == nullptr) throw HostError("Stream: the module has been moved from");

    proc_ = r.VwAllocProc();
    if (proc_ == nullptr) throw HostError("Stream: VwAllocProc returned null");
    r.VwLocalUp(file_, &local_, proc_);
    if (local_ == nullptr) {
        // The destructor does not run when a constructor throws, so the proc block is freed by
        // hand.
        r.VwFreeProc(proc_);
        throw HostError("Stream: VwLocalUp stored a null LocalBlock");
    }

    // VwLocalUp has reset every routine slot, so the words and routines go in after it.
    const registry::UserWords words = registry::add(this);
    user1_ = words.user1;
    user2_ = words.user2;
    r.VwSetUser(user1_, user2_, proc_);
    for (int32_t id : options_.installIds)
        r.VwSetSoRtn(id, routineFor(id), proc_);
    // An everyPlaneAnswer installs this routine even if installIds does not list it; without the
    // routine the answer could not reach the module.
    if (options_.everyPlaneAnswer) r.VwSetSoRtn(SoIdEveryPlane, routineFor(SoIdEveryPlane), proc_);
}

Stream::~Stream() {
    const picture::ModuleRoutines &r = module_.routines();
    // A stream still open is closed before its blocks go, because VwStreamClose needs both of
    // them.
    if (isOpen()) r.VwStreamClose(local_, proc_);
    // VwLocalDown needs somewhere to put a file pointer. It is not used afterwards: the stream
    // neither closes nor frees the file.
    HostFile *returned = nullptr;
    r.VwLocalDown(local_, &returned);
    r.VwFreeProc(proc_);
    // Removed last, so output calls made while closing can still find this stream. The listener
    // must therefore outlive the stream.
    registry::remove({user1_, user2_});
}

void Stream::require(bool condition, const char *operation, const char *what) const {
    if (!condition) throw HostError(std::string("Stream::") + operation + ": " + what);
}

OpenResult Stream::open(uint32_t fileId) {
    require(!isOpen(), "open", "the stream is already open (close it first)");
    OpenResult result;
    // Fields the module does not write keep a known byte instead of indeterminate memory, so
    // results can be compared byte by byte.
    std::memset(&result.info, kUnwrittenByte, sizeof result.info);
    const CallingStream calling(this);
    result.status = module_.routines().VwStreamOpen(local_, fileId, 0, &result.info, proc_);
    state_ = result.status == VwOk ? State::Open : State::OpenFailed;
    // Clears what an earlier image left, so that a reopened stream counts from zero and readAll
    // does not stop at once.
    header_.reset();
    rowBytes_ = 0;
    rowsDelivered_ = 0;
    imageDone_ = false;
    return result;
}

int16_t Stream::section() {
    require(isOpen(), "section", "the stream is not open (open must succeed first)");
    const CallingStream calling(this);
    const int16_t status = module_.routines().VwStreamSection(local_, proc_);
    // The state advances whatever the status is, so a caller who cares about a failed section has
    // to look at the returned value.
    state_ = State::Sectioned;
    return status;
}

ReadResult Stream::read() {
    require(isOpen(), "read", "the stream is not open (open must succeed first)");
    require(state_ == State::Sectioned, "read", "call section before reading rows");
    // soImageRow raises the counter during the call, so the difference is this call's rows: from 8
    // to 12 makes 4.
    const uint32_t before = rowsDelivered_;
    const CallingStream calling(this);
    const int16_t status = module_.routines().VwStreamRead(local_, proc_);
    return {status, rowsDelivered_ - before, imageDone_};
}

// Returns the number of read calls made, which is 0 if the image was already done. Ten rows with a
// pause after every fourth come as 4, 4 and 2, so 3 calls if the last one also reports the image
// done.
uint32_t Stream::readAll() {
    uint32_t calls = 0;
    while (!imageDone_) {
        ++calls;
        // A call that brings no rows ends the loop even without NotifyImageDone; otherwise a
        // module that fails or stalls would be called again forever. That last call is counted
        // too.
        if (read().rows == 0) break;
    }
    return calls;
}

// VwStreamTell has to come before VwGetData, which then copies out the position. restore mirrors
// this with VwSetData followed by VwStreamSeek.
SaveData Stream::save() {
    require(isOpen(), "save", "the stream is not open");
    const picture::ModuleRoutines &r = module_.routines();
    r.VwStreamTell(local_, proc_);
    SaveData data{};
    static_assert(sizeof data == 16, "SaveData is exchanged as 16 bytes");
    r.VwGetData(&data, proc_);
    return data;
}

int16_t Stream::restore(const SaveData &data) {
    require(isOpen(), "restore", "the stream is not open");
    const picture::ModuleRoutines &r = module_.routines();
    r.VwSetData(&data, proc_);
    const CallingStream calling(this);
    const int16_t status = r.VwStreamSeek(local_, proc_);
    // A restored position may lie before the end, so the image is not done any more; the
    // module's own counters decide what comes next.
    imageDone_ = false;
    return status;
}

void Stream::close() {
    require(isOpen(), "close", "the stream is not open");
    module_.routines().VwStreamClose(local_, proc_);
    state_ = State::Closed;
}

uint64_t Stream::strayCallCount() {
    return registry::strayCalls();
}

// Drops the call when no log is kept. Routines whose call is costly or frequent test recordCalls
// themselves before building it.
void Stream::record(OutputCall call) {
    if (options_.recordCalls) calls_.push_back(std::move(call));
}

int32_t Stream::soNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    // This flag is what ends readAll. It is set before the listener runs, and the listener's
    // answer goes back to the module unchanged.
    if (kind == NotifyImageDone) self->imageDone_ = true;
    const int32_t answer = self->listener_ ? self->listener_->onNotify(kind) : 0;
    // Called after every row: without a log to keep, the call is not built at all.
    if (self->options_.recordCalls)
        self->record({SoIdNotify,
                      {static_cast<uint32_t>(kind), static_cast<uint32_t>(zero)},
                      nullptr,
                      {},
                      user1,
                      user2,
                      answer});
    return answer;
}

int32_t Stream::soSectionStart(int32_t kind, int32_t zero1, int32_t zero2, uint32_t user1,
                               uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    if (self->listener_) self->listener_->onSectionStart(kind, zero1, zero2);
    self->record(
        {SoIdSectionStart,
         {static_cast<uint32_t>(kind), static_cast<uint32_t>(zero1), static_cast<uint32_t>(zero2)},
         nullptr,
         {},
         user1,
         user2,
         0});
    return 0;
}

// A null header is logged without bytes and leaves the stored header and row length as they were.
int32_t Stream::soImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    OutputCall call{SoIdImageHeader, {}, header, {}, user1, user2, 0};
    if (header != nullptr) {
        self->header_ = *header;
        // Gives the length of the rows that follow. Until a header arrives it is 0, and rows are
        // passed on as empty views.
        self->rowBytes_ = picture::rowBytesFor(*header);
        call.bytes = bytesOf(header, sizeof *header);
        if (self->listener_) self->listener_->onImageHeader(*header);
    }
    self->record(std::move(call));
    return 0;
}

int32_t Stream::soPaletteBegin(uint32_t user1, uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    if (self->listener_) self->listener_->onPaletteBegin();
    self->record({SoIdPaletteBegin, {}, nullptr, {}, user1, user2, 0});
    return 0;
}

int32_t Stream::soPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                               uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    if (self->listener_) self->listener_->onPaletteColor(red, green, blue);
    self->record({SoIdPaletteColor, {red, green, blue}, nullptr, {}, user1, user2, 0});
    return 0;
}

int32_t Stream::soPaletteEnd(uint32_t user1, uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    if (self->listener_) self->listener_->onPaletteEnd();
    self->record({SoIdPaletteEnd, {}, nullptr, {}, user1, user2, 0});
    return 0;
}

int32_t Stream::soEveryPlane(uint32_t planes, uint32_t headerWords, uint32_t user1,
                             uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    std::optional<int32_t> answer =
        self->listener_ ? self->listener_->onEveryPlane(planes, headerWords) : std::nullopt;
    // The listener's answer wins, then the option, then 0. A listener that returns nothing with
    // everyPlaneAnswer 1 thus answers 1.
    if (!answer) answer = self->options_.everyPlaneAnswer.value_or(0);
    self->record({SoIdEveryPlane, {planes, headerWords}, nullptr, {}, user1, user2, *answer});
    return *answer;
}

int32_t Stream::soImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    Stream *self = streamFor(user1, user2);
    if (self == nullptr) return 0;
    // Null rows count as well, though the listener gets an empty view for them.
    ++self->rowsDelivered_;
    // A row is read whole: the module keeps every row it delivers inside its row buffer.
    const std::size_t length = row ? self->rowBytes_ : 0;
    // The view does not own its bytes, so a listener that wants to keep a row has to copy it.
    const std::span<const uint8_t> view(row, length);
    if (self->listener_) self->listener_->onRow(view);
    if (self->options_.recordCalls) {
        OutputCall call{SoIdImageRow, {}, row, {}, user1, user2, 0};
        // With recordRows off, the log still holds the call and the row's address, but no pixel
        // bytes.
        if (self->options_.recordRows) call.bytes.assign(view.begin(), view.end());
        self->record(std::move(call));
    }
    return 0;
}

} // namespace gemimg::testhost
