/* Reads a GEM raster picture into a new GIMP image. libgemimg decodes and colours it through
 * the filter module; this carries its facts, colour map and rows into GIMP, a tile's height of
 * rows at a time as they are decoded. */
#include "load_picture.h"

#include <gemimg/gemimg.h>

#include <gegl.h>
#include <libgimp/gimp.h>

static gint32 fail(GError **error, const gchar *filename, const gchar *message) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "'%s': %s",
                gimp_filename_to_utf8(filename), message);
    return -1;
}

static gint32 newImage(const GemimgPicture *picture, const GemimgFacts *facts,
                       const gchar *filename) {
    const gboolean rgb = facts->kind == GEMIMG_KIND_RGB;
    const gint32 image = gimp_image_new(facts->width, facts->height, rgb ? GIMP_RGB : GIMP_INDEXED);
    if (image == -1) return -1;
    gimp_image_set_filename(image, filename);
    if (!rgb) {
        guchar colours[3 * 256];
        const guint entries = gemimg_palette(picture, colours, 256);
        gimp_image_set_colormap(image, colours, entries < 256 ? entries : 256);
    }
    if (facts->horizontal_dpi != 0 && facts->vertical_dpi != 0)
        gimp_image_set_resolution(image, facts->horizontal_dpi, facts->vertical_dpi);
    const gint32 layer = gimp_layer_new(image, "Background", facts->width, facts->height,
                                        rgb ? GIMP_RGB_IMAGE : GIMP_INDEXED_IMAGE, 100,
                                        gimp_image_get_default_new_layer_mode(image));
    gimp_image_insert_layer(image, layer, -1, 0);
    return image;
}

/* Every row into the layer; returns how many were put, or -1 when there is no memory. */
static gint readRows(GemimgPicture *picture, const GemimgFacts *facts, gint32 layer,
                     gboolean progress) {
    const int32_t form = facts->kind == GEMIMG_KIND_RGB ? GEMIMG_PIXELS_RGB : GEMIMG_PIXELS_INDEXES;
    const gsize rowBytes = gemimg_row_bytes(picture, form);
    const guint band = gimp_tile_height();
    guchar *rows = g_try_malloc(band * rowBytes);
    if (rows == NULL) return -1;
    /* The layer's own format: indexes for an indexed layer, R'G'B' bytes for RGB. */
    GeglBuffer *buffer = gimp_drawable_get_buffer(layer);
    guint put = 0;
    guint got;
    while (put < facts->height && (got = gemimg_read(picture, band, form, rows, rowBytes)) > 0) {
        if (got > facts->height - put) got = facts->height - put;
        gegl_buffer_set(buffer, GEGL_RECTANGLE(0, (gint)put, (gint)facts->width, (gint)got), 0,
                        NULL, rows, (gint)rowBytes);
        put += got;
        if (progress) gimp_progress_update((gdouble)put / facts->height);
    }
    g_object_unref(buffer);
    g_free(rows);
    return (gint)put;
}

/* A cut file's layer covers only the rows it holds (at least one, then transparent), on a
 * canvas of the picture's size: the rest shows as the canvas's transparency, and a header that
 * promises far more rows than the file holds costs no pixels beyond them. */
static void keepRows(gint32 layer, const GemimgFacts *facts, guint rows) {
    if (rows >= facts->height) return;
    gimp_layer_resize(layer, (gint)facts->width, rows > 0 ? (gint)rows : 1, 0, 0);
    if (rows > 0) return;
    gimp_layer_add_alpha(layer);
    GeglBuffer *buffer = gimp_drawable_get_buffer(layer);
    gegl_buffer_clear(buffer, GEGL_RECTANGLE(0, 0, (gint)facts->width, 1));
    g_object_unref(buffer);
}

/* What the picture lacks of the file, as one message. */
static void reportWarnings(const GemimgPicture *picture, const gchar *filename) {
    const uint32_t count = gemimg_warning_count(picture);
    if (count == 0) return;
    GString *text = g_string_new(NULL);
    g_string_printf(text, "'%s':", gimp_filename_to_utf8(filename));
    for (uint32_t i = 0; i < count; ++i)
        g_string_append_printf(text, "\n%s", gemimg_warning(picture, i));
    g_message("%s", text->str);
    g_string_free(text, TRUE);
}

static gint32 loadOpened(GemimgPicture *picture, const gchar *filename, GemLoadPurpose purpose,
                         GError **error) {
    GemimgFacts facts = {.size = sizeof(GemimgFacts)};
    if (gemimg_state(picture) != GEMIMG_STATE_READING || gemimg_facts(picture, &facts) == 0)
        return fail(error, filename, gemimg_message(picture));
    const gint32 image = newImage(picture, &facts, filename);
    if (image == -1) return fail(error, filename, "GIMP could not make an image of its size");
    const gboolean opening = purpose == GEM_LOAD_OPEN;
    if (opening) gimp_progress_init_printf("Opening '%s'", gimp_filename_to_utf8(filename));
    const gint32 layer = gimp_image_get_active_layer(image);
    const gint put = readRows(picture, &facts, layer, opening);
    if (put < 0) {
        gimp_image_delete(image);
        return fail(error, filename, "there is not enough memory for its rows");
    }
    const int32_t state = gemimg_state(picture);
    if (state == GEMIMG_STATE_FAILED && put == 0) {
        gimp_image_delete(image);
        return fail(error, filename, gemimg_message(picture));
    }
    if (state == GEMIMG_STATE_DATA_RAN_OUT || state == GEMIMG_STATE_FAILED) {
        guint own =
            state == GEMIMG_STATE_DATA_RAN_OUT ? gemimg_rows_of_the_file(picture) : (guint)put;
        if (own > (guint)put) own = (guint)put;
        keepRows(layer, &facts, own);
        if (opening && own > 0)
            g_message("'%s': %s; its layer holds the first %u rows",
                      gimp_filename_to_utf8(filename), gemimg_message(picture), own);
        else if (opening)
            g_message("'%s': %s; its layer is empty", gimp_filename_to_utf8(filename),
                      gemimg_message(picture));
    }
    if (opening) {
        reportWarnings(picture, filename);
        gimp_progress_update(1.0);
    }
    return image;
}

gint32 gem_load_picture(const gchar *filename, GemLoadPurpose purpose, GError **error) {
    /* Pausing after every row finds where a cut file's data runs out as soon as it is read,
     * so that a header that promises far more rows than the file holds costs only those. */
    const GemimgOptions options = {sizeof(GemimgOptions), 0, 0, 0, 1};
    GemimgPicture *picture = gemimg_open_file(filename, &options);
    if (picture == NULL) return fail(error, filename, "there is not enough memory to open it");
    const gint32 image = loadOpened(picture, filename, purpose, error);
    gemimg_close(picture);
    return image;
}
