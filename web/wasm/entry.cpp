/*
 * Exposes the C functions the page calls, each a thin layer over probeFile or a PictureStream.
 * Probing works on one static buffer and needs no view. A GemimgView owns one stream, and every
 * call on it but gemimg_view_delete needs a non-null view. Pointers handed back stay owned by this
 * side, so the page releases only the view itself.
 */
#include "entry.h"

#include "description.h"
#include "header_probe.h"
#include "page_limits.h"
#include "picture_stream.h"

#include <gemimg/picture/header_words.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// The probe's bytes and the text of its last description; one file is probed at a time.
uint8_t probeBytes[gemimg::picture::kHeaderLookBytes];
std::string probeText;

} // namespace

// A stream and the text of its last description, which the page reads from memory.
struct GemimgView {
    GemimgView(uint32_t fileSize, gemimg::web::RowForm form) : stream(fileSize, form) {}
    gemimg::web::PictureStream stream;
    std::string description;
};

uint8_t *gemimg_probe_bytes(void) {
    return probeBytes;
}

uint32_t gemimg_probe_size(void) {
    return sizeof probeBytes;
}

const char *gemimg_probe(uint32_t length, double fileSize) {
    // A size no file can have (negative, not a number) is taken as larger than any the page reads.
    const uint64_t size =
        fileSize >= 0 && fileSize < 1e18 ? static_cast<uint64_t>(fileSize) : UINT64_MAX;
    // The page's count is capped at the buffer's size, so the span never reaches past probeBytes.
    const std::span<const uint8_t> start(probeBytes,
                                         std::min<std::size_t>(length, sizeof probeBytes));
    probeText = gemimg::web::describe(gemimg::web::probeFile(start, size));
    return probeText.c_str();
}

GemimgView *gemimg_view_new(double fileSize, int32_t form) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound, 256 MiB, also keeps the cast to uint32_t below within range.
    if (!(fileSize >= 0 && fileSize <= static_cast<double>(gemimg::web::kMaxFileBytes)))
        return nullptr;
    if (form < GEMIMG_ROWS_RGBA || form > GEMIMG_ROWS_REDUCED) return nullptr;
    GemimgView *view = new (std::nothrow)
        GemimgView(static_cast<uint32_t>(fileSize), static_cast<gemimg::web::RowForm>(form));
    // The nothrow new covers only the view object; the stream allocates the file's buffer itself
    // and reports failure through ok(). A size of 0 passes with no buffer, and gemimg_view_file
    // then returns null.
    if (view != nullptr && !view->stream.ok()) {
        delete view;
        return nullptr;
    }
    return view;
}

uint8_t *gemimg_view_file(GemimgView *view) {
    return view->stream.fileBytes();
}

int32_t gemimg_view_open(GemimgView *view) {
    return static_cast<int32_t>(view->stream.open());
}

int32_t gemimg_view_reduce_to(GemimgView *view, uint32_t width, uint32_t height) {
    return view->stream.reduceTo(width, height) ? 1 : 0;
}

uint32_t gemimg_view_read(GemimgView *view, uint32_t maxRows) {
    return view->stream.read(maxRows);
}

const uint8_t *gemimg_view_pixels(GemimgView *view) {
    return view->stream.pixels();
}

uint32_t gemimg_view_row_bytes(GemimgView *view) {
    return view->stream.rowBytes();
}

const uint8_t *gemimg_view_png_pixels(GemimgView *view) {
    return view->stream.pngPixels();
}

const uint8_t *gemimg_view_palette(GemimgView *view) {
    const std::vector<uint8_t> &palette = view->stream.palette();
    // An empty vector's data() need not be null, so null is returned explicitly.
    return palette.empty() ? nullptr : palette.data();
}

uint32_t gemimg_view_reduced_rows(GemimgView *view) {
    return view->stream.reducedRows();
}

int32_t gemimg_view_state(GemimgView *view) {
    return static_cast<int32_t>(view->stream.state());
}

const char *gemimg_view_describe(GemimgView *view) {
    // The text is kept in the view because the returned pointer must outlive this call.
    view->description = gemimg::web::describe(view->stream);
    return view->description.c_str();
}

void gemimg_view_delete(GemimgView *view) {
    delete view;
}
