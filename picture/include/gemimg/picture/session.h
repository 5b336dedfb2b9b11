// One GEM picture read through the filter module, as every host reads it: the header check, the
// module's open and section, the picture plan, then the rows, each handed on as the module
// delivers it. The session is the only reader of its input and the only caller of the module
// for its picture; it throws nothing, so hosts of every kind (a command, a loader inside another
// program, a page's .wasm file) drive it alike.
//
// Rows are read straight through where the input is complete and nobody watches them, which is
// the fastest; with `watchEachRow`, or while the input is still arriving, the module pauses after
// every row, and the position told there marks the boundary to return to. A read that comes short
// while bytes are still arriving ("starved") means the module took the end of what has arrived
// for the end of the file: the row is withheld, and once more has arrived the stream is opened
// again and returned to the last boundary (a block read short stays short while the module holds
// it). Where a complete file's data runs out before the last row, the session says in which row
// (DataEndWatch).
#ifndef GEMIMG_PICTURE_SESSION_H
#define GEMIMG_PICTURE_SESSION_H

#include <gemimg/filter.h>
#include <gemimg/picture/colour.h>
#include <gemimg/picture/data_end.h>
#include <gemimg/picture/gem_header.h>
#include <gemimg/picture/module_routines.h>
#include <gemimg/picture/picture.h>
#include <gemimg/picture/picture_input.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::picture {

// Which planes a host wants to see.
enum class PlanePreference {
    Every,  // ask the module for every plane (SoIdEveryPlane), where it can give them
    Module, // the module's default delivery: planes 1 to 4
};

struct SessionOptions {
    PalettePreference palette = PalettePreference::File;
    PlanePreference planes = PlanePreference::Every;
    // Hand a file that the header check refuses to the module anyway.
    bool force = false;
    // Pause after every row even where the input is complete, so that the row where a cut
    // file's data runs out is known as soon as it is read.
    bool watchEachRow = false;
};

// The numbers are part of the browser page's interface (gemimg_view_state).
enum class SessionState : int32_t {
    Empty = 0,      // not opened yet
    Refused = 1,    // not a GEM raster image; message() says why
    Failed = 2,     // the module could not open or read it; message() says why
    Reading = 3,    // rows to come
    Done = 4,       // every row delivered
    DataRanOut = 5, // the file ends before its image data: dataEndRow() and after are not its own
};

// What went wrong, for hosts that map it to their own error codes; message() words it.
enum class SessionError {
    None,
    Refused,       // not a GEM raster image
    Memory,        // the module has no memory for the file
    ModuleRefused, // VwStreamOpen failed: openStatus() says how
    NoHeader,      // the module sent no image header
    Read,          // reading the input failed
    Stopped,       // the module stopped delivering rows before the last
    Picture,       // the module's header describes no picture a host can show
};

// The session's words for a file the header check refuses: "not a GEM raster image: " and the
// check's reason. Hosts that check a header before there is a session say it in these words.
std::string refusalMessage(const std::string &refusal);

// Where rows go. `index` counts from 0 in delivery order (a repeated row's passes are rows of
// their own); `delivered` is the row as the module delivered it, valid during the call. Return
// false to stop reading: read() then returns at once, and no more rows are handed on.
class RowSink {
  public:
    virtual bool row(uint32_t index, std::span<const uint8_t> delivered) = 0;

  protected:
    ~RowSink() = default;
};

class PictureSession {
  public:
    PictureSession(const picture::ModuleRoutines &module, PictureInput &input,
                   const SessionOptions &options = {});
    ~PictureSession();
    PictureSession(const PictureSession &) = delete;
    PictureSession &operator=(const PictureSession &) = delete;

    // The bytes of the file's start a header check looks at: the 8 header words, and with an
    // extended header as much of it as a file palette may use. A host whose bytes are arriving
    // opens once it has these (or the whole file).
    static std::size_t headerBytesNeeded(std::span<const uint8_t> start);

    // Checks the header, opens the stream, takes the module's header and colours and plans the
    // picture. Returns Reading when rows can be read, else Refused or Failed.
    SessionState open();

    // Reads up to maxRows more rows (0: every one), handing each to sink; returns how many were
    // handed on. Returns 0 at once while the input is starved and too little more has arrived
    // for trying again to pay.
    uint32_t read(RowSink &sink, uint32_t maxRows = 0);

    SessionState state() const { return state_; }
    SessionError error() const { return error_; }
    int16_t openStatus() const { return openStatus_; }
    // Refused, Failed: why. DataRanOut: in which row ("the file is cut short: its image data
    // runs out in row 51 of 96"), to which hosts add how they fill the rows from there on. A
    // phrase without the file's name, which hosts that name files put before it.
    const std::string &message() const { return message_; }
    // Everything a viewer should say about the picture, one line each: what it lacks of the
    // file (plane counts the module does not show faithfully) and what its colours lack.
    const std::vector<std::string> &warnings() const { return warnings_; }
    // The picture is the file's as its author saw it, as far as its planes go: false where the
    // module's picture of this plane count is a mix of planes (warnings() says how).
    bool faithful() const { return faithful_; }
    // Why a picture that is not faithful cannot be shown, in a sentence a host refuses it with
    // ("this GEM raster image cannot be shown faithfully: ..."); empty when it is faithful.
    std::string unfaithfulReason() const;

    const HeaderCheck &check() const { return check_; }
    const std::optional<Picture> &picture() const { return picture_; }
    const ImageHeader &moduleHeader() const { return header_; }
    uint32_t rowBytes() const { return rowBytes_; }
    const std::vector<Rgb> &moduleColours() const { return moduleColours_; }
    const std::string &formatName() const { return formatName_; }
    // The module was asked for every plane and gave them.
    bool everyPlane() const { return everyPlane_; }
    // The planes each picture row shows.
    uint32_t planesShown() const;

    // Rows handed on so far, in delivery order; those from rowsOfTheFile() on are not yet
    // known to be the file's own (they are after a starved read or past the data's end).
    uint32_t rowsRead() const { return rowsRead_; }
    // The rows known to be the file's own.
    uint32_t rowsOfTheFile() const;
    // DataRanOut: the first row (counting from 1) decoded past the end of the file's data.
    uint32_t dataEndRow() const { return dataEndRow_; }
    // Every byte handed to the module so far, rereads included.
    uint64_t bytesRead() const { return bytesRead_; }

    // The input's bytes a later open() or read() may still ask for: the file's first `head`
    // bytes, and every byte from `from` on. A host that keeps arriving bytes itself may let go
    // of the others (PassingInput::keepOnly). Before open(), every byte; once the state is no
    // longer Reading, none.
    struct BytesStillNeeded {
        uint64_t head = 0;
        uint64_t from = 0;
    };
    BytesStillNeeded bytesStillNeeded() const;

  private:
    struct FileRecord {
        HostFile file;
        PictureSession *owner;
    };

    static PictureSession *sessionOf(uint32_t user1, uint32_t user2);
    static int32_t readFile(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead);
    static int32_t seekFile(HostFile *file, uint32_t origin, uint32_t offset);
    static int32_t onImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2);
    static int32_t onPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                  uint32_t user2);
    static int32_t onImageRow(const uint8_t *row, uint32_t user1, uint32_t user2);
    static int32_t onNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);
    static int32_t onEveryPlane(uint32_t planes, uint32_t headerWords, uint32_t user1,
                                uint32_t user2);

    HeaderCheck runHeaderCheck() const;
    SessionState fail(SessionError error, std::string message);
    bool openBlocks();
    bool openStream();
    bool planPicture();
    bool reopenAtBoundary();
    bool watching() const;
    SaveData tell();
    bool checkInput();
    uint32_t readWatched(uint32_t maxRows);
    uint32_t readStraight(uint32_t maxRows);
    void finishRead(bool stalled);
    void findDataEnd();
    void dataRanOut(uint32_t row);
    void closeStream();
    void releaseBlocks();

    picture::ModuleRoutines module_;
    PictureInput &input_;
    SessionOptions options_;
    FileRecord file_{};
    uint32_t fileOffset_ = 0;
    void *proc_ = nullptr;
    void *local_ = nullptr;
    bool streamOpen_ = false;

    SessionState state_ = SessionState::Empty;
    SessionError error_ = SessionError::None;
    int16_t openStatus_ = VwOk;
    std::string message_;
    std::vector<std::string> warnings_;
    bool faithful_ = true;
    HeaderCheck check_;
    bool checkedWithSize_ = false; // the check knew the file's size
    std::string formatName_;
    ImageHeader header_{};
    bool haveHeader_ = false;
    uint32_t rowBytes_ = 0;
    std::vector<Rgb> moduleColours_;
    bool askedEveryPlane_ = false;
    bool everyPlane_ = false;
    std::optional<Picture> picture_;

    // Reading.
    RowSink *sink_ = nullptr;
    bool pauseEveryRow_ = false;
    bool sinkStopped_ = false;
    uint32_t rowsWanted_ = 0;    // rows this read() may hand on
    uint32_t rowsInCall_ = 0;    // rows handed on during this read()
    uint32_t rowsDelivered_ = 0; // rows the module delivered since the stream's start or boundary
    uint32_t rowsRead_ = 0;
    bool imageDone_ = false;
    std::span<const uint8_t> lastRow_; // the latest row delivered, in the module's row buffer

    // Boundaries and arrival.
    SaveData start_{};                 // right after the open: the data's start
    std::optional<SaveData> boundary_; // after the last row known to be the file's own
    uint32_t boundaryRows_ = 0;        // rows before the boundary
    bool starved_ = false;
    uint64_t starvedUntil_ = 0;
    uint64_t retryAt_ = 0;
    bool readFailed_ = false;
    uint64_t failedAt_ = 0;
    uint64_t bytesRead_ = 0;

    // What a return to the data's start or to the boundary reads again. The module reads its
    // file in blocks; returning to a position, it reads from the block that held it, which is
    // the block it had read last when the position was told.
    uint64_t lastReadAt_ = 0;     // where the latest read began
    uint64_t furthestAsked_ = 0;  // the end of the furthest read asked for
    uint64_t openReadEnd_ = 0;    // the end of what opening the stream asks for
    uint64_t startReadAt_ = 0;    // the block that held the data's start
    uint64_t boundaryReadAt_ = 0; // the block that held the boundary

    std::optional<DataEndWatch> dataEnd_;
    uint32_t dataEndRow_ = 0;
};

} // namespace gemimg::picture

#endif
