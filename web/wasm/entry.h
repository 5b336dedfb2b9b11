/* The routines the page calls, the only exports of the .wasm file besides its memory: open a
 * file placed in the module's memory, read it a few RGBA rows at a time, describe it, close it.
 *
 *     view = gemimg_view_new(size); copy the file to gemimg_view_file(view);
 *     gemimg_view_open(view); while reading: n = gemimg_view_read(view, rows), draw n rows
 *     from gemimg_view_pixels(view); gemimg_view_describe(view); gemimg_view_delete(view)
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

/* A view with room for a file of fileSize bytes, or null when there is no memory for it. */
GEMIMG_WEB_EXPORT(gemimg_view_new) GemimgView *gemimg_view_new(uint32_t fileSize);
/* Where the page copies the file's bytes before opening it. */
GEMIMG_WEB_EXPORT(gemimg_view_file) uint8_t *gemimg_view_file(GemimgView *view);
/* Checks and opens the file; returns the state (gemimg_view_state). */
GEMIMG_WEB_EXPORT(gemimg_view_open) int32_t gemimg_view_open(GemimgView *view);
/* Reads up to maxRows more rows and returns how many; their RGBA (width * 4 bytes a row) is at
 * gemimg_view_pixels until the next call. */
GEMIMG_WEB_EXPORT(gemimg_view_read) uint32_t gemimg_view_read(GemimgView *view, uint32_t maxRows);
GEMIMG_WEB_EXPORT(gemimg_view_pixels) const uint8_t *gemimg_view_pixels(GemimgView *view);
/* 0 not opened, 1 not a GEM raster image, 2 failed, 3 reading, 4 done, 5 the data ran out. */
GEMIMG_WEB_EXPORT(gemimg_view_state) int32_t gemimg_view_state(GemimgView *view);
/* The file's description as NUL-terminated UTF-8 JSON, valid until the next call for the view. */
GEMIMG_WEB_EXPORT(gemimg_view_describe) const char *gemimg_view_describe(GemimgView *view);
GEMIMG_WEB_EXPORT(gemimg_view_delete) void gemimg_view_delete(GemimgView *view);

#ifdef __cplusplus
}
#endif

#endif
