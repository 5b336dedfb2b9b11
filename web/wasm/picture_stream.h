// One GEM file held in memory, read through the filter module a few rows at a time and handed
// back in the form the page asked for: RGBA rows to draw, the rows of the PNG file gemimg writes
// for it, or a reduced picture for a thumbnail. What the browser page drives, one per open
// file; the picture session does the reading.
#ifndef GEMIMG_WEB_PICTURE_STREAM_H
#define GEMIMG_WEB_PICTURE_STREAM_H

#include "reduced_picture.h"

#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/png_form.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::web {

using StreamState = picture::SessionState;

// The numbers are part of the page's interface (gemimg_view_new).
enum class RowForm : int32_t {
    Rgba = 0,    // RGBA rows of the picture, up to where a cut file's data ends
    Png = 1,     // every row the module delivers, as the PNG form's rows (packed or RGB)
    Reduced = 2, // the picture reduced to a size chosen after the open (reduceTo), in RGBA
};

class PictureStream final : private picture::RowSink {
  public:
    // Room for a file of fileSize bytes; ok() is false when there is no memory for it.
    PictureStream(uint32_t fileSize, RowForm form);
    ~PictureStream();
    PictureStream(const PictureStream &) = delete;
    PictureStream &operator=(const PictureStream &) = delete;

    bool ok() const { return bytes_ != nullptr || fileSize_ == 0; }
    // Where the file's bytes go before open().
    uint8_t *fileBytes() { return bytes_; }
    uint32_t fileSize() const { return fileSize_; }
    RowForm form() const { return form_; }

    // Checks the header, opens the stream and takes the picture's header and colours.
    StreamState open();
    // Reduced: the size of the reduced picture, once the stream is open. False when it is not
    // open, another form was asked for, the size is already set, or there is no memory for it.
    bool reduceTo(uint32_t width, uint32_t height);

    // Up to maxRows more rows (none for 0); returns how many were read. Rgba and Png: their
    // pixels are at pixels(), rowBytes() each, and they are the ones after rowsRead() as it was
    // before the call. Reduced: pixels() is the whole reduced picture.
    uint32_t read(uint32_t maxRows);
    const uint8_t *pixels() const;
    // The bytes of a row at pixels(); Reduced: of a reduced row.
    uint32_t rowBytes() const;
    // Reduced: the rows of the reduced picture finished so far.
    uint32_t reducedRows() const { return reduced_ ? reduced_->rowsDone() : 0; }
    const std::optional<ReducedPicture> &reduced() const { return reduced_; }

    StreamState state() const { return failed_ ? StreamState::Failed : session_.state(); }
    const std::string &message() const { return failed_ ? failure_ : session_.message(); }
    uint32_t rowsRead() const { return session_.rowsRead(); }
    // DataRanOut: the first row (counting from 1) decoded past the end of the file.
    uint32_t dataEndRow() const { return session_.dataEndRow(); }
    // Palette8: pixels read so far whose index has no colour from the module.
    uint64_t uncolouredPixels() const { return uncoloured_; }

    const picture::PictureSession &session() const { return session_; }
    // Once open: how gemimg writes the picture as PNG.
    const std::optional<picture::PngForm> &pngForm() const { return pngForm_; }

  private:
    struct HeldRow {
        uint32_t index;
        std::vector<uint8_t> rgba;
    };

    bool row(uint32_t index, std::span<const uint8_t> delivered) override;
    bool reserveRows(uint32_t rows);
    void passOnHeldRows();

    RowForm form_;
    uint8_t *bytes_ = nullptr;
    uint32_t fileSize_ = 0;
    picture::BytesInput input_;
    picture::PictureSession session_;
    std::optional<picture::RowPixels> rowPixels_;
    std::optional<picture::PngForm> pngForm_;
    // Failures of the page's own: no memory for the file or its rows.
    bool failed_ = false;
    std::string failure_;

    uint8_t *pixels_ = nullptr;
    std::size_t pixelRows_ = 0; // rows pixels_ has room for
    uint32_t firstRow_ = 0;     // the row at the start of pixels_
    uint64_t uncoloured_ = 0;

    // Reduced: rows not yet known to be the file's own wait here, so that the rows a cut file
    // lacks never reach the reduced picture.
    std::optional<ReducedPicture> reduced_;
    std::deque<HeldRow> held_;
};

} // namespace gemimg::web

#endif
