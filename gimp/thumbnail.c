/* A thumbnail: the picture, read quietly, scaled down to fit the size GIMP asks for. Indexed
 * pictures become RGB first, so that the scaling blends their pixels instead of dropping
 * them. */
#include "thumbnail.h"

#include "load_picture.h"

gboolean gem_load_thumbnail(const gchar *filename, gint size, GemThumbnail *thumbnail,
                            GError **error) {
    const gint32 image = gem_load_picture(filename, GEM_LOAD_THUMBNAIL, error);
    if (image == -1) return FALSE;
    thumbnail->image = image;
    thumbnail->width = gimp_image_width(image);
    thumbnail->height = gimp_image_height(image);
    thumbnail->type = gimp_image_base_type(image) == GIMP_RGB ? GIMP_RGB_IMAGE : GIMP_INDEXED_IMAGE;
    const gint longer = MAX(thumbnail->width, thumbnail->height);
    if (size > 0 && longer > size) {
        const gint width = MAX(1, (gint)((gint64)thumbnail->width * size / longer));
        const gint height = MAX(1, (gint)((gint64)thumbnail->height * size / longer));
        if (thumbnail->type == GIMP_INDEXED_IMAGE) gimp_image_convert_rgb(image);
        gimp_image_scale(image, width, height);
    }
    return TRUE;
}
