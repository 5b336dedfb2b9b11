// One GEM file held in memory, read through the filter module a few rows at a time and handed
// back as RGBA rows: what the browser page drives, one per open file. The picture session does
// the reading; this keeps the file's bytes and the RGBA rows of the latest read.
#ifndef GEMIMG_WEB_PICTURE_STREAM_H
#define GEMIMG_WEB_PICTURE_STREAM_H

#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace gemimg::web {

using StreamState = picture::SessionState;

class PictureStream final : private picture::RowSink {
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

    StreamState state() const { return failed_ ? StreamState::Failed : session_.state(); }
    const std::string &message() const { return failed_ ? failure_ : session_.message(); }
    uint32_t rowsRead() const { return session_.rowsRead(); }
    // DataRanOut: the first row (counting from 1) decoded past the end of the file.
    uint32_t dataEndRow() const { return session_.dataEndRow(); }
    // Palette8: pixels read so far whose index has no colour from the module.
    uint64_t uncolouredPixels() const { return uncoloured_; }

    const picture::PictureSession &session() const { return session_; }

  private:
    bool row(uint32_t index, std::span<const uint8_t> delivered) override;
    bool reserveRows(uint32_t rows);

    uint8_t *bytes_ = nullptr;
    uint32_t fileSize_ = 0;
    picture::BytesInput input_;
    picture::PictureSession session_;
    std::optional<picture::RowPixels> rowPixels_;
    // Failures of the page's own: no memory for the file or its rows.
    bool failed_ = false;
    std::string failure_;

    uint8_t *pixels_ = nullptr;
    std::size_t pixelRows_ = 0; // rows pixels_ has room for
    uint32_t firstRow_ = 0;     // the row at the start of pixels_
    uint64_t uncoloured_ = 0;
};

} // namespace gemimg::web

#endif
