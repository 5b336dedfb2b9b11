// One GEM file held in memory, read through libgemimg's core a few rows at a time and handed
// back in the form the page asked for: RGBA rows to draw (with the rows of the PNG file gemimg
// writes for it beside them, for saving it), the PNG file's rows alone, or a reduced picture for
// a thumbnail. What the browser page drives, one per open file; the core reads the picture, from
// the page's copy of the file where it lies.
#ifndef GEMIMG_WEB_PICTURE_STREAM_H
#define GEMIMG_WEB_PICTURE_STREAM_H

#include "reduced_picture.h"

#include <gemimg/gemimg.h>
#include <gemimg/picture/png_form.h>
#include <gemimg/picture/session.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gemimg::web {

using StreamState = picture::SessionState;

// The numbers are part of the page's interface (gemimg_view_new).
enum class RowForm : int32_t {
    Rgba = 0,    // RGBA rows of the picture, up to where a cut file's data ends
    Png = 1,     // every row the module delivers, as the PNG form's rows (packed or RGB)
    Reduced = 2, // the picture reduced to a size chosen after the open (reduceTo), in RGBA
};

class PictureStream final {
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

    // Checks the header, opens the picture and takes its facts and colours.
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
    // Rgba: the rows of the last read as the PNG form's rows too, pngForm()->rowBytes each; null
    // for a picture whose PNG rows are more than the page keeps (kMaxKeptPngBytes), and for the
    // other forms.
    const uint8_t *pngPixels() const { return keepsPngRows_ ? pngPixels_ : nullptr; }
    // Reduced: the rows of the reduced picture finished so far.
    uint32_t reducedRows() const { return reduced_ ? reduced_->rowsDone() : 0; }
    const std::optional<ReducedPicture> &reduced() const { return reduced_; }

    StreamState state() const;
    std::string_view message() const;
    uint32_t rowsRead() const { return gemimg_rows_read(picture_); }
    // DataRanOut: the first row (counting from 1) decoded past the end of the file.
    uint32_t dataEndRow() const { return gemimg_data_end_row(picture_); }
    // Palette8: pixels read so far whose index has no colour from the module.
    uint64_t uncolouredPixels() const { return gemimg_uncoloured_pixels(picture_); }

    // The picture's session, for what the page says of the file; null until it is opened.
    const picture::PictureSession *session() const;
    // Once open: how gemimg writes the picture as PNG.
    const std::optional<picture::PngForm> &pngForm() const { return pngForm_; }
    // Once open: red, green and blue of each entry of the picture's palette (none for RGB).
    const std::vector<uint8_t> &palette() const { return palette_; }

  private:
    StreamState fail(const char *message);
    bool reserveRows(uint32_t rows);
    void passOnHeldRows();

    RowForm form_;
    uint8_t *bytes_ = nullptr;
    uint32_t fileSize_ = 0;
    GemimgPicture *picture_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::optional<picture::PngForm> pngForm_;
    std::vector<uint8_t> palette_;
    // Failures of the page's own: no memory for the file or its rows.
    bool failed_ = false;
    std::string failure_;

    uint8_t *pixels_ = nullptr;
    uint8_t *pngPixels_ = nullptr;
    bool keepsPngRows_ = false;
    std::size_t pixelRows_ = 0; // rows pixels_ (and pngPixels_) have room for

    // Reduced: rows not yet known to be the file's own wait here, RGBA from row heldFirst_ on,
    // so that the rows a cut file lacks never reach the reduced picture.
    std::optional<ReducedPicture> reduced_;
    std::vector<uint8_t> held_;
    uint32_t heldFirst_ = 0;
};

} // namespace gemimg::web

#endif
