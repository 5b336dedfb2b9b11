/* The routines the page calls, the only exports of the .wasm file besides its memory.
 *
 * Before a file is read whole, its first bytes say whether the page can take it on:
 *
 *     copy up to gemimg_probe_size() bytes of the file's start to gemimg_probe_bytes();
 *     gemimg_probe(bytes copied, file size) describes them
 *
 * Then a view reads it a few rows at a time in one of three forms:
 *
 *     view = gemimg_view_new(size, form); copy the file to gemimg_view_file(view);
 *     gemimg_view_open(view); for GEMIMG_ROWS_REDUCED, gemimg_view_reduce_to(view, w, h);
 *     while reading: n = gemimg_view_read(view, rows), and use the pixels at
 *     gemimg_view_pixels(view); gemimg_view_describe(view); gemimg_view_delete(view)
 *
 * A view reads its picture through libgemimg's routines (include/gemimg/gemimg.h), from the
 * page's copy of the file where it lies.
 */
#ifndef GEMIMG_WEB_ENTRY_H
#define GEMIMG_WEB_ENTRY_H

#include <stdint.h>

#if defined(__wasm__)
#define GEMIMG_WEB_EXPORT(name) __attribute__((export_name(#name)))
#else
#define GEMIMG_WEB_EXPORT(name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GemimgView GemimgView;

/* The forms of a view's rows. */
enum {
    /* RGBA rows, width * 4 bytes each, up to where a cut file's data ends; where the page keeps
     * them, the same rows in the PNG form beside them (gemimg_view_png_pixels). */
    GEMIMG_ROWS_RGBA = 0,
    /* Every row the module delivers as the PNG file gemimg writes holds it (the description's
     * picture.png says which colour type, depth and palette), png.rowBytes bytes each. */
    GEMIMG_ROWS_PNG = 1,
    /* The picture reduced to gemimg_view_reduce_to's size: the pixels are the whole reduced
     * picture in RGBA, its first gemimg_view_reduced_rows rows finished. */
    GEMIMG_ROWS_REDUCED = 2
};

/* Where the page copies a file's first bytes, and how many there is room for. */
GEMIMG_WEB_EXPORT(gemimg_probe_bytes) uint8_t *gemimg_probe_bytes(void);
GEMIMG_WEB_EXPORT(gemimg_probe_size) uint32_t gemimg_probe_size(void);
/* What the first `length` bytes of a file of fileSize bytes say, as NUL-terminated UTF-8 JSON
 * valid until the next call: state "fits", "refused" (not a GEM raster image) or "too-large"
 * (more than the page takes on), the header's facts, and the page's limits. */
GEMIMG_WEB_EXPORT(gemimg_probe) const char *gemimg_probe(uint32_t length, double fileSize);

/* A view with room for a file of fileSize bytes, reading rows in `form`; null when the file is
 * larger than the page takes on, the form is none of the above, or there is no memory. */
GEMIMG_WEB_EXPORT(gemimg_view_new) GemimgView *gemimg_view_new(double fileSize, int32_t form);
/* Where the page copies the file's bytes before opening it. */
GEMIMG_WEB_EXPORT(gemimg_view_file) uint8_t *gemimg_view_file(GemimgView *view);
/* Checks and opens the file; returns the state (gemimg_view_state). */
GEMIMG_WEB_EXPORT(gemimg_view_open) int32_t gemimg_view_open(GemimgView *view);
/* GEMIMG_ROWS_REDUCED, once open: the size of the reduced picture (within 1 and the
 * picture's); 1 when set, 0 otherwise. */
GEMIMG_WEB_EXPORT(gemimg_view_reduce_to)
int32_t gemimg_view_reduce_to(GemimgView *view, uint32_t width, uint32_t height);
/* Reads up to maxRows more rows (none for 0) and returns how many. Rows of the RGBA and PNG
 * forms are at gemimg_view_pixels until the next call, gemimg_view_row_bytes each. */
GEMIMG_WEB_EXPORT(gemimg_view_read) uint32_t gemimg_view_read(GemimgView *view, uint32_t maxRows);
GEMIMG_WEB_EXPORT(gemimg_view_pixels) const uint8_t *gemimg_view_pixels(GemimgView *view);
GEMIMG_WEB_EXPORT(gemimg_view_row_bytes) uint32_t gemimg_view_row_bytes(GemimgView *view);
/* GEMIMG_ROWS_RGBA: the rows of the last read as the PNG file gemimg writes holds them too
 * (png.rowBytes each), valid until the next call, for a page that keeps them to save the picture
 * without reading it again. Null where a picture's PNG rows come to more than the page keeps
 * (page_limits.h), and for the other forms. */
GEMIMG_WEB_EXPORT(gemimg_view_png_pixels) const uint8_t *gemimg_view_png_pixels(GemimgView *view);
/* Once open: the picture's palette, red, green and blue of each of the description's
 * picture.paletteEntries entries, valid until the view is deleted; null for RGB pictures. */
GEMIMG_WEB_EXPORT(gemimg_view_palette) const uint8_t *gemimg_view_palette(GemimgView *view);
/* GEMIMG_ROWS_REDUCED: the rows of the reduced picture finished so far. */
GEMIMG_WEB_EXPORT(gemimg_view_reduced_rows) uint32_t gemimg_view_reduced_rows(GemimgView *view);
/* 0 not opened, 1 not a GEM raster image, 2 failed, 3 reading, 4 done, 5 the data ran out. */
GEMIMG_WEB_EXPORT(gemimg_view_state) int32_t gemimg_view_state(GemimgView *view);
/* The file's description as NUL-terminated UTF-8 JSON, valid until the next call for the view. */
GEMIMG_WEB_EXPORT(gemimg_view_describe) const char *gemimg_view_describe(GemimgView *view);
GEMIMG_WEB_EXPORT(gemimg_view_delete) void gemimg_view_delete(GemimgView *view);

#ifdef __cplusplus
}
#endif

#endif
