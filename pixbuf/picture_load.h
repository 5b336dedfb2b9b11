// One GEM picture loaded into a GdkPixbuf through the filter module, from bytes that arrive in
// pieces (a whole file is one piece).
//
// While the file is arriving, rows are decoded as far as their data has arrived: the module
// pauses after every row, and each row it delivers without having met the end of what has
// arrived is written into the pixbuf and becomes the boundary to return to. When the module does
// meet that end, it takes it for the end of the file and would go on from bytes it makes up, so
// the row is dropped; once the block it stopped in has arrived (and enough more that trying again
// pays), the stream is opened again, returned to the boundary and decoded on. Opening again is
// needed because a block read short stays short while the module holds it.
#ifndef GEMIMG_PIXBUF_PICTURE_LOAD_H
#define GEMIMG_PIXBUF_PICTURE_LOAD_H

#include "arrived_file.h"

#include <gemimg/host/stream.h>
#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/gem_header.h>
#include <gemimg/picture/picture.h>
#include <gemimg/picture/row_pixels.h>

#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace gemimg::pixbuf {

// The largest picture the loader makes, in pixels: 768 MiB of RGB. Larger headers are refused
// before anything is allocated, whatever the file holds.
inline constexpr uint64_t kPixelLimit = uint64_t{1} << 28;

struct LoadCallbacks {
    GdkPixbufModuleSizeFunc size = nullptr;
    GdkPixbufModulePreparedFunc prepared = nullptr;
    GdkPixbufModuleUpdatedFunc updated = nullptr;
    gpointer data = nullptr;
};

// Every failure is thrown as LoadError.
class PictureLoad {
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
    // The last piece and finish(): a whole file given at once is decoded in one pass.
    void finishWith(std::span<const uint8_t> bytes);

    // The picture, once its header is known (null before, and when the size callback asked
    // for none: then nothing is decoded). Owned by the load.
    GdkPixbuf *pixbuf() const { return pixbuf_; }
    // Rows shown so far, from the top.
    uint32_t rowsShown() const { return rowsShown_; }
    // The bytes the module has read, rereads included.
    uint64_t bytesDecoded() const { return file_.bytesRead(); }

  private:
    class Listener;

    std::size_t headerBytesNeeded() const;
    picture::HeaderCheck checkHeader() const;
    void begin();
    void createPixbuf();
    void openStream();
    void decodeArrived();
    void decodeRest();
    void writeRow(std::span<const uint8_t> row);
    void clearRows(uint32_t first, uint32_t end);
    void announce(uint32_t first, uint32_t end);

    LoadCallbacks callbacks_;
    ArrivedFile file_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<host::Stream> stream_;

    bool begun_ = false;
    bool done_ = false; // every row is shown
    picture::HeaderWords header_;
    picture::FilePalette filePalette_;
    std::optional<picture::Picture> picture_;
    std::optional<picture::RowPixels> pixels_;
    GdkPixbuf *pixbuf_ = nullptr;

    std::optional<SaveData> boundary_; // after the last row shown; none: the data's start
    uint32_t rowsShown_ = 0;
    uint32_t nextRow_ = 0; // where the next delivered row goes
    uint64_t retryAt_ = 0; // after a starved attempt: the arrived size worth trying again at
    std::span<const uint8_t> lastRow_; // the latest row delivered, in the module's row buffer
};

} // namespace gemimg::pixbuf

#endif
