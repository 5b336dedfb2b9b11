// One GEM file held in memory, read through the filter module a few rows at a time and handed
// back as RGBA rows: what the browser page drives, one per open file.
#ifndef GEMIMG_WEB_PICTURE_STREAM_H
#define GEMIMG_WEB_PICTURE_STREAM_H

#include <gemimg/filter.h>
#include <gemimg/picture/data_end.h>
#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/gem_header.h>
#include <gemimg/picture/picture.h>
#include <gemimg/picture/row_pixels.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::web {

// The numbers are part of the page's interface (gemimg_view_state).
enum class StreamState : int32_t {
    Empty = 0,      // bytes not yet opened
    Refused = 1,    // not a GEM raster image; message() says why
    Failed = 2,     // the module could not open or read it; message() says why
    Reading = 3,    // rows to come
    Done = 4,       // every row delivered
    DataRanOut = 5, // the file ends before its image data: dataEndRow() and after are not its own
};

class PictureStream {
  public:
    // Room for a file of fileSize bytes; ok() is false when there is no memory for it.
    explicit PictureStream(uint32_t fileSize);
    ~PictureStream();
    PictureStream(const PictureStream &) = delete;
    PictureStream &operator=(const PictureStream &) = delete;

    bool ok() const { return bytes_ != nullptr || fileSize_ == 0; }
    // Where the file's bytes go before open().
    uint8_t *fileBytes() { return bytes_; }
    uint32_t fileSize() const { return fileSize_; }

    // Checks the header, opens the stream and takes the picture's header and colours.
    StreamState open();

    // Up to maxRows more rows as RGBA (width * 4 bytes each) into pixels(); returns how many.
    // The rows are the ones after rowsRead() as it was before the call.
    uint32_t read(uint32_t maxRows);
    const uint8_t *pixels() const { return pixels_; }

    StreamState state() const { return state_; }
    const std::string &message() const { return message_; }
    uint32_t rowsRead() const { return rowsRead_; }
    // DataRanOut: the first row (counting from 1) decoded past the end of the file.
    uint32_t dataEndRow() const { return dataEndRow_; }
    // Palette8: pixels read so far whose index has no colour from the module.
    uint64_t uncolouredPixels() const { return uncoloured_; }

    const std::optional<picture::HeaderWords> &fileHeader() const { return fileHeader_; }
    const picture::FilePalette &filePalette() const { return filePalette_; }
    const std::optional<picture::Picture> &picture() const { return picture_; }
    const ImageHeader &moduleHeader() const { return header_; }
    const std::string &formatName() const { return formatName_; }
    const std::vector<std::string> &warnings() const { return warnings_; }

  private:
    // The HostFile the module reads the bytes through.
    struct MemoryFile {
        HostFile host;
        const PictureStream *owner;
        uint32_t offset;
    };

    static PictureStream *streamOf(uint32_t user1, uint32_t user2);
    static int32_t readFile(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead);
    static int32_t seekFile(HostFile *file, uint32_t origin, uint32_t offset);
    static int32_t onImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2);
    static int32_t onPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                                  uint32_t user2);
    static int32_t onImageRow(const uint8_t *row, uint32_t user1, uint32_t user2);
    static int32_t onNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);

    StreamState fail(StreamState state, std::string message);
    bool planPicture();
    bool reserveRows(uint32_t rows);
    void noteBoundary();
    void closeStream();

    uint8_t *bytes_ = nullptr;
    uint32_t fileSize_ = 0;
    MemoryFile file_{};
    void *proc_ = nullptr;
    void *local_ = nullptr;
    bool streamOpen_ = false;

    StreamState state_ = StreamState::Empty;
    std::string message_;
    std::vector<std::string> warnings_;
    std::optional<picture::HeaderWords> fileHeader_;
    picture::FilePalette filePalette_;
    std::string formatName_;
    ImageHeader header_{};
    bool haveHeader_ = false;
    std::vector<picture::Rgb> moduleColours_;
    std::optional<picture::Picture> picture_;
    std::optional<picture::RowPixels> rowPixels_;

    uint8_t *pixels_ = nullptr;
    std::size_t pixelRows_ = 0; // rows pixels_ has room for
    uint32_t rowsInCall_ = 0;   // rows delivered during the current read()
    bool imageDone_ = false;
    uint32_t rowsRead_ = 0;
    uint64_t uncoloured_ = 0;

    // Where the data runs out, from the position told after every row.
    picture::DataEndWatch dataEnd_;
    std::span<const uint8_t> lastRow_; // the latest row delivered, in the module's row buffer
    uint32_t dataEndRow_ = 0;
};

} // namespace gemimg::web

#endif
