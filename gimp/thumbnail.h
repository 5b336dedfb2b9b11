/* The thumbnail GIMP's open dialog shows of a GEM raster file. */
#ifndef GEMIMG_GIMP_THUMBNAIL_H
#define GEMIMG_GIMP_THUMBNAIL_H

#include <libgimp/gimp.h>

typedef struct {
    gint32 image; /* at most size pixels a side */
    gint width;   /* of the picture itself */
    gint height;
    GimpImageType type;
} GemThumbnail;

/* FALSE with error set when the file cannot be read. */
gboolean gem_load_thumbnail(const gchar *filename, gint size, GemThumbnail *thumbnail,
                            GError **error);

#endif
