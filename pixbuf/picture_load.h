// One GEM picture loaded into a GdkPixbuf through the filter module, from bytes that arrive in
// pieces, or from a whole file read by offset.
//
// The picture session reads the rows as far as their data has arrived, pausing after every row;
// a row decoded from a block that had not arrived whole is held back, and decoded again once the
// block has (the session opens the stream again and returns to the last row shown). Of the bytes
// that arrive only those the session may still read are kept, and none once the picture is
// complete, so that what follows a picture in a large file costs nothing. Every plane of the
// file is asked for; a plane count the module cannot show faithfully is refused rather than
// shown as a mix of planes.
#ifndef GEMIMG_PIXBUF_PICTURE_LOAD_H
#define GEMIMG_PIXBUF_PICTURE_LOAD_H

#include <gemimg/picture/picture.h>
#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace gemimg::pixbuf {

// The largest picture the loader makes, in pixels: 768 MiB of RGB. Larger headers are refused
// before the picture is allocated, whatever the file holds.
inline constexpr uint64_t kPixelLimit = uint64_t{1} << 28;

struct LoadCallbacks {
    GdkPixbufModuleSizeFunc size = nullptr;
    GdkPixbufModulePreparedFunc prepared = nullptr;
    GdkPixbufModuleUpdatedFunc updated = nullptr;
    gpointer data = nullptr;
};

// Every failure is thrown as LoadError.
class PictureLoad final : private picture::RowSink {
  public:
    explicit PictureLoad(const LoadCallbacks &callbacks);
    ~PictureLoad();
    PictureLoad(const PictureLoad &) = delete;
    PictureLoad &operator=(const PictureLoad &) = delete;

    // The next piece of the file: shows the rows whose data is now complete.
    void add(std::span<const uint8_t> bytes);
    // The file is complete: shows the rest. A file that ends before its last row's data leaves
    // the rows from there on blank and throws LoadError (GDK_PIXBUF_ERROR_CORRUPT_IMAGE).
    void finish();
    // A whole file at once, read as the picture needs it, in one pass; kept until the load ends.
    // In place of add() and finish().
    void loadWhole(std::unique_ptr<picture::PictureInput> file);

    // The picture, once its header is known (null before, and when the size callback asked
    // for none: then nothing is decoded). Owned by the load.
    GdkPixbuf *pixbuf() const { return pixbuf_; }
    // Rows shown so far, from the top.
    uint32_t rowsShown() const { return rowsShown_; }
    // No more of the file is needed: every row is shown, or no more will be.
    bool needsNoMore() const { return done_; }
    // The bytes the module has read, rereads included.
    uint64_t bytesDecoded() const { return session_ ? session_->bytesRead() : 0; }
    // The bytes of the pieces held now.
    uint64_t bytesKept() const { return arriving_.bytesKept(); }

  private:
    bool row(uint32_t index, std::span<const uint8_t> delivered) override;

    void begin(picture::PictureInput &input);
    [[noreturn]] void throwFailure() const;
    void createPixbuf();
    void decode();
    void clearRows(uint32_t first, uint32_t end);
    void announce(uint32_t first, uint32_t end);

    LoadCallbacks callbacks_;
    picture::PassingInput arriving_;
    std::unique_ptr<picture::PictureInput> whole_;
    std::unique_ptr<picture::PictureSession> session_;

    bool begun_ = false;
    bool done_ = false; // every row is shown
    std::optional<picture::RowPixels> pixels_;
    GdkPixbuf *pixbuf_ = nullptr;
    uint32_t rowsShown_ = 0;
};

} // namespace gemimg::pixbuf

#endif
