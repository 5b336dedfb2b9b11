// One stream of a module driven as a host drives it: blocks, output routines, open, section,
// read, save and restore, close.
#ifndef GEMIMG_TESTHOST_STREAM_H
#define GEMIMG_TESTHOST_STREAM_H

#include <gemimg/filter.h>
#include <gemimg/host/host_error.h>
#include <gemimg/host/module.h>
#include <gemimg/testhost/host_file.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace gemimg::testhost {

// Built on the host library: its loaded module and its errors.
using host::HostError;
using host::Module;

// Receives the module's output as it happens. Every method has a do-nothing default.
class StreamListener {
  public:
    virtual ~StreamListener() = default;
    virtual void onSectionStart(int32_t /*kind*/, int32_t /*zero1*/, int32_t /*zero2*/) {}
    virtual void onImageHeader(const ImageHeader & /*header*/) {}
    virtual void onPaletteBegin() {}
    virtual void onPaletteColor(uint32_t /*red*/, uint32_t /*green*/, uint32_t /*blue*/) {}
    virtual void onPaletteEnd() {}
    // The row as the module delivered it: rowBytesFor(header) bytes.
    virtual void onRow(std::span<const uint8_t> /*row*/) {}
    // The answer goes back to the module: after NotifyRowDone a nonzero answer pauses the stream.
    virtual int32_t onNotify(int32_t /*kind*/) { return 0; }
    // The every-plane request (installed with StreamOptions::everyPlaneAnswer); the answer goes
    // back to the module, which by default gets the options' answer.
    virtual std::optional<int32_t> onEveryPlane(uint32_t /*planes*/, uint32_t /*headerWords*/) {
        return std::nullopt;
    }
};

// One output routine call exactly as the module made it.
struct OutputCall {
    int32_t id = 0;                // SoIdNotify, SoIdSectionStart, ... SoIdImageRow
    std::vector<uint32_t> args;    // the numeric arguments before the user words, in order
    const void *pointer = nullptr; // SoImageHeader: the header; SoImageRow: the row
    std::vector<uint8_t> bytes;    // a copy of the header record or of the row (when recorded)
    uint32_t user1 = 0;
    uint32_t user2 = 0;
    int32_t answer = 0; // what the host returned
};

struct StreamOptions {
    // Output routine ids installed through VwSetSoRtn; leave one out to keep the module's no-op.
    std::vector<int32_t> installIds = {SoIdNotify,       SoIdSectionStart, SoIdImageHeader,
                                       SoIdPaletteBegin, SoIdPaletteColor, SoIdPaletteEnd,
                                       SoIdImageRow};
    // When set, SoIdEveryPlane is installed too and answers this (unless the listener answers).
    std::optional<int32_t> everyPlaneAnswer = std::nullopt;
    bool recordCalls = true; // keep every OutputCall
    bool recordRows = true;  // and copy each row into it (off for large images)
};

struct OpenResult {
    int16_t status = 0;
    // Filled with kUnwrittenByte before the call, so what the module left alone shows.
    FormatInfo info{};
};
inline constexpr uint8_t kUnwrittenByte = 0xA5;

struct ReadResult {
    int16_t status = 0;
    uint32_t rows = 0;      // rows delivered during this call
    bool imageDone = false; // NotifyImageDone has been received (in this call or before)
};

// Owns one ProcBlock and one LocalBlock of a module over one host file. The user words are a
// slot index (user1) and a check value (user2) into a process-wide table of live streams, so
// the static output routines find the stream again and words the module garbles are caught as
// stray calls rather than followed. Neither copyable nor movable: the table holds its address.
//
// Misuse (reading before open, restoring a closed stream, ...) throws HostError.
class Stream {
  public:
    Stream(const Module &module, HostFile *file, StreamListener *listener = nullptr,
           StreamOptions options = {});
    Stream(const Module &module, HostFileBase &file, StreamListener *listener = nullptr,
           StreamOptions options = {})
        : Stream(module, file.hostFile(), listener, std::move(options)) {}
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    // VwStreamClose when open, then VwLocalDown and VwFreeProc.
    ~Stream();

    void setListener(StreamListener *listener) { listener_ = listener; }

    // VwStreamOpen. Allowed on a new stream, after a failed open and after close().
    OpenResult open(uint32_t fileId = FileIdGemImg);
    // VwStreamSection; needs a successful open.
    int16_t section();
    // One VwStreamRead; needs section() first, so that the row length is known.
    ReadResult read();
    // VwStreamRead until the image is done or a call delivers no row; returns the calls made.
    uint32_t readAll();
    // VwStreamTell then VwGetData: the row boundary the stream stands at.
    SaveData save();
    // VwSetData then VwStreamSeek; returns the seek status.
    int16_t restore(const SaveData &data);
    // VwStreamClose; needs an open stream.
    void close();

    bool isOpen() const { return state_ == State::Open || state_ == State::Sectioned; }
    bool imageDone() const { return imageDone_; }
    uint32_t rowsDelivered() const { return rowsDelivered_; }
    const std::optional<ImageHeader> &header() const { return header_; }
    // rowBytesFor(header) once the header has arrived, else 0.
    uint32_t rowBytes() const { return rowBytes_; }

    const std::vector<OutputCall> &calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    std::pair<uint32_t, uint32_t> userWords() const { return {user1_, user2_}; }

    const Module &module() const { return module_; }
    void *proc() const { return proc_; }
    void *local() const { return local_; }
    HostFile *file() const { return file_; }

    // Output routine calls, over all streams, whose user words named no live stream.
    static uint64_t strayCallCount();

  private:
    enum class State { Created, OpenFailed, Open, Sectioned, Closed };

    // The static routine this class installs for an output routine id, or null.
    static VwRoutine routineFor(int32_t id);
    // The live stream the user words of an output call name, or null (a stray call).
    static Stream *streamFor(uint32_t user1, uint32_t user2);
    void require(bool condition, const char *operation, const char *what) const;
    void record(OutputCall call);

    static int32_t soNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);
    static int32_t soSectionStart(int32_t kind, int32_t zero1, int32_t zero2, uint32_t user1,
                                  uint32_t user2);
    static int32_t soImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2);
    static int32_t soPaletteBegin(uint32_t user1, uint32_t user2);
    static int32_t soPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                  uint32_t user2);
    static int32_t soPaletteEnd(uint32_t user1, uint32_t user2);
    static int32_t soImageRow(const uint8_t *row, uint32_t user1, uint32_t user2);
    static int32_t soEveryPlane(uint32_t planes, uint32_t headerWords, uint32_t user1,
                                uint32_t user2);

    const Module &module_;
    HostFile *file_;
    StreamListener *listener_;
    StreamOptions options_;
    void *proc_ = nullptr;
    void *local_ = nullptr;
    uint32_t user1_ = 0;
    uint32_t user2_ = 0;
    State state_ = State::Created;
    std::optional<ImageHeader> header_;
    uint32_t rowBytes_ = 0;
    uint32_t rowsDelivered_ = 0;
    bool imageDone_ = false;
    std::vector<OutputCall> calls_;
};

} // namespace gemimg::testhost

#endif
