/*
 * libgemimg: GEM raster (.IMG) pictures for programs that want pixels, not the filter module's
 * calls. It loads the filter module and reads a file through it as every gemimg host does: the
 * header check, the picture's facts and colours, then rows in slices, as palette indexes, grey
 * levels, RGB or RGBA.
 *
 *     GemimgPicture *picture = gemimg_open_file("scan.img", NULL);
 *     if (gemimg_state(picture) == GEMIMG_STATE_READING) {
 *         GemimgFacts facts = {.size = sizeof(GemimgFacts)};
 *         gemimg_facts(picture, &facts);
 *         ... room for n rows of facts.width * 3 bytes ...
 *         while ((got = gemimg_read(picture, n, GEMIMG_PIXELS_RGB, rows, facts.width * 3)) > 0)
 *             use the rows;
 *     }
 *     if (gemimg_state(picture) != GEMIMG_STATE_DONE) report gemimg_message(picture);
 *     gemimg_close(picture);
 *
 * The module is GEMIMG_MODULE when set, else gemfilter.so beside this library (a build tree),
 * else the installed one (gemimg/gemfilter.so beside this library), else the module folder of
 * the prefix the library was configured for. Pictures are independent: any number may be open,
 * each used by one thread at a time. Nothing here calls exit or prints.
 *
 * The browser page's gemimg.wasm holds the same routines over the module linked into it; its
 * entry layer reads every picture through them.
 */
#ifndef GEMIMG_GEMIMG_H
#define GEMIMG_GEMIMG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define GEMIMG_API __attribute__((visibility("default")))
#else
#define GEMIMG_API
#endif

typedef struct GemimgPicture GemimgPicture;

/* gemimg_state */
enum {
    GEMIMG_STATE_EMPTY = 0,       /* not opened */
    GEMIMG_STATE_REFUSED = 1,     /* not a GEM raster image: gemimg_message says why */
    GEMIMG_STATE_FAILED = 2,      /* the module could not be loaded, open or read it */
    GEMIMG_STATE_READING = 3,     /* rows to come */
    GEMIMG_STATE_DONE = 4,        /* every row read */
    GEMIMG_STATE_DATA_RAN_OUT = 5 /* the file ends before its image data (gemimg_data_end_row) */
};

/* GemimgFacts.kind */
enum {
    GEMIMG_KIND_MONO = 1,     /* 1 bit per pixel; palette of 2 */
    GEMIMG_KIND_PALETTE4 = 4, /* 16 colours */
    GEMIMG_KIND_PALETTE8 = 8, /* palette of 256 */
    GEMIMG_KIND_RGB = 24      /* true colour, no palette */
};

/* GemimgFacts.palette_source */
enum {
    GEMIMG_PALETTE_NONE = 0,   /* RGB pictures */
    GEMIMG_PALETTE_MODULE = 1, /* the module's colours */
    GEMIMG_PALETTE_FILE = 2,   /* the file's own XIMG palette */
    GEMIMG_PALETTE_DEFAULT = 3 /* every plane of a file without one: its plane count's colours */
};

/* gemimg_read forms */
enum {
    GEMIMG_PIXELS_INDEXES = 0, /* one palette index per pixel (RGB pictures: RGB) */
    GEMIMG_PIXELS_GREY = 1,    /* one grey level per pixel */
    GEMIMG_PIXELS_RGB = 2,     /* red, green, blue per pixel */
    GEMIMG_PIXELS_RGBA = 3,    /* red, green, blue, 255 per pixel */
    GEMIMG_PIXELS_PACKED = 4   /* indexes packed at bits_per_pixel, leftmost pixel in the top
                                  bits, rows of (width * bits + 7) / 8 bytes (RGB: RGB) */
};

typedef struct GemimgOptions {
    uint32_t size;          /* sizeof(GemimgOptions) */
    int32_t module_palette; /* nonzero: the module's colours, never the file's own palette */
    int32_t module_planes;  /* nonzero: the module's default delivery, planes 1 to 4 */
    int32_t force;          /* nonzero: read files the header check refuses */
    int32_t watch_each_row; /* nonzero: find where a cut file's data ends as soon as it is read */
} GemimgOptions;

/* The caller sets size to sizeof(GemimgFacts) of the header it was built with; gemimg_facts fills
 * the fields that fit in it, so that a program built before later fields were added keeps
 * working, and leaves any the library does not know as the caller set them. Fields are only
 * ever added after file_size. */
typedef struct GemimgFacts {
    uint32_t size;           /* sizeof(GemimgFacts) */
    uint32_t width, height;  /* pixels, rows */
    uint32_t kind;           /* GEMIMG_KIND_... */
    uint32_t bits_per_pixel; /* of GEMIMG_PIXELS_PACKED: 1, 4, 8, or 24 for RGB */
    uint32_t horizontal_dpi; /* 0 where the file gives no pixel size */
    uint32_t vertical_dpi;
    uint32_t palette_entries;  /* colours gemimg_palette gives: 2, 16, 256 or 0 */
    uint32_t coloured_entries; /* of them, those with colours of their own; the rest are
                                  grey levels of their index */
    uint32_t palette_source;   /* GEMIMG_PALETTE_... */
    uint32_t black_and_white;  /* 1: a monochrome picture in white and black, either way round
                                  (a file's own palette may make index 1 black) */
    uint32_t grey_only;        /* 1: a palette picture whose every colour is a grey (red, green
                                  and blue equal), black and white included; 0 for RGB */
    uint32_t planes;           /* the file's plane count */
    uint32_t planes_shown;     /* the planes each row shows */
    uint32_t every_plane;      /* 1: the module delivers every plane */
    uint32_t faithful;         /* 0: the picture mixes planes (gemimg_warning says how) */
    uint32_t version;          /* the header words as the file holds them */
    uint32_t header_words;
    uint32_t pattern_length;
    uint32_t pixel_width; /* micrometres */
    uint32_t pixel_height;
    uint64_t file_size; /* bytes */
} GemimgFacts;

/* A picture read from a file, or from size bytes in memory (copied). Returns null only when
 * there is no memory for it; gemimg_state tells how the opening went. */
GEMIMG_API GemimgPicture *gemimg_open_file(const char *path, const GemimgOptions *options);
GEMIMG_API GemimgPicture *gemimg_open_memory(const void *bytes, size_t size,
                                             const GemimgOptions *options);
/* As gemimg_open_memory, but the picture reads the caller's bytes where they are, without a copy:
 * for a caller that holds the whole file already. The caller promises that the bytes stay where
 * they are, unchanged, until gemimg_close. */
GEMIMG_API GemimgPicture *gemimg_open_memory_borrowed(const void *bytes, size_t size,
                                                      const GemimgOptions *options);
/* A picture read through the caller's reader: read_at copies up to count bytes from offset of a
 * file of size bytes into buffer and returns how many it copied; fewer than the file holds there
 * means reading failed. It is called from gemimg_open_reader and gemimg_read only, and must work
 * until gemimg_close. For files that are neither on disk nor in memory (a language's file
 * objects): the bytes are asked for as the picture needs them, not all at the opening. */
typedef size_t (*GemimgReadAt)(void *context, uint64_t offset, void *buffer, size_t count);
GEMIMG_API GemimgPicture *gemimg_open_reader(GemimgReadAt read_at, void *context, uint64_t size,
                                             const GemimgOptions *options);
GEMIMG_API void gemimg_close(GemimgPicture *picture);

GEMIMG_API int32_t gemimg_state(const GemimgPicture *picture);
/* Why it was refused or failed, or where its data runs out; "" otherwise. Valid until the next
 * call for the picture. */
GEMIMG_API const char *gemimg_message(const GemimgPicture *picture);

/* Fills facts, as far as facts->size reaches, and returns 1 once there is a picture; 0 (facts
 * zeroed but for their size and the header words, when the file holds them) before. Returns 0
 * and writes nothing when facts->size is less than the first GemimgFacts (every field up to and
 * including file_size). */
GEMIMG_API int32_t gemimg_facts(const GemimgPicture *picture, GemimgFacts *facts);
/* Copies up to entries colours (red, green, blue) into rgb; returns palette_entries. */
GEMIMG_API uint32_t gemimg_palette(const GemimgPicture *picture, uint8_t *rgb, uint32_t entries);
/* What the module makes of the file and what a conversion shows of it, as gemimg info prints
 * it under the file's name: "  label  value" lines, each ending in a newline; "" before there is
 * a picture. Valid until the next call for the picture. */
GEMIMG_API const char *gemimg_describe(GemimgPicture *picture);
/* What the picture lacks of the file, one line each. */
GEMIMG_API uint32_t gemimg_warning_count(const GemimgPicture *picture);
GEMIMG_API const char *gemimg_warning(const GemimgPicture *picture, uint32_t index);

/* Reads up to max_rows more rows in the given form, row k at pixels + k * stride; returns how
 * many. 0 once no rows are left, or when stride is too small for a row of the form. */
GEMIMG_API uint32_t gemimg_read(GemimgPicture *picture, uint32_t max_rows, int32_t form,
                                void *pixels, size_t stride);
/* Where gemimg_read_rows puts the rows of one form: row k at pixels + k * stride. */
typedef struct GemimgRows {
    int32_t form; /* GEMIMG_PIXELS_... */
    void *pixels;
    size_t stride;
} GemimgRows;
/* As gemimg_read, but each row read goes into every one of count targets, each in its own form:
 * for a program that both shows a picture and keeps its indexes, from one reading. 0 when count
 * is 0, or any target has no pixels or a stride too small for a row of its form. */
GEMIMG_API uint32_t gemimg_read_rows(GemimgPicture *picture, uint32_t max_rows,
                                     const GemimgRows *targets, uint32_t count);
/* The bytes one row of the form takes. */
GEMIMG_API size_t gemimg_row_bytes(const GemimgPicture *picture, int32_t form);
/* Rows read so far; those known to be the file's own (all but those past a cut file's data);
 * the first row (from 1) decoded past the data's end, or 0. */
GEMIMG_API uint32_t gemimg_rows_read(const GemimgPicture *picture);
GEMIMG_API uint32_t gemimg_rows_of_the_file(const GemimgPicture *picture);
GEMIMG_API uint32_t gemimg_data_end_row(const GemimgPicture *picture);
/* 8-bit palette pictures: how many of the pixels read so far have an index from coloured_entries
 * on, which has no colour of the module's and shows as the grey level of its index. */
GEMIMG_API uint64_t gemimg_uncoloured_pixels(const GemimgPicture *picture);

/* Whether a file that begins with the size bytes at start can be a GEM raster image, by the
 * header check every picture gets before the module sees it: 1 when it can, 0 when not (fewer
 * than 16 bytes never can). file_size is the whole file's size, or 0 when it is not known: only
 * a known size is held against the header's length. It loads nothing, so a program may ask it
 * of every file it is given. */
GEMIMG_API int32_t gemimg_check_header(const void *start, size_t size, uint64_t file_size);

/* "1.0.0" */
GEMIMG_API const char *gemimg_version(void);

#ifdef __cplusplus
}
#endif

#endif /* GEMIMG_GEMIMG_H */
