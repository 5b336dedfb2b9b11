/* A GEM raster file as a new GIMP image, read through libgemimg: of indexed type with the
 * picture's colour map for palette pictures, RGB for true colour; one layer, the header's
 * resolution and the file's name. */
#ifndef GEMIMG_GIMP_LOAD_PICTURE_H
#define GEMIMG_GIMP_LOAD_PICTURE_H

#include <libgimp/gimp.h>

typedef enum {
    GEM_LOAD_OPEN,     /* GIMP's progress bar, and a message for what the picture lacks */
    GEM_LOAD_THUMBNAIL /* quietly */
} GemLoadPurpose;

/* The new image's ID, or -1 with error set. A cut file gives an image of the picture's size
 * whose layer covers only the rows the file holds. */
gint32 gem_load_picture(const gchar *filename, GemLoadPurpose purpose, GError **error);

#endif
