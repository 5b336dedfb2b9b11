/* The GEM raster file plug-in: the procedures it gives GIMP (a load procedure for .img and
 * .ximg files and GEM headers, and a thumbnail procedure for the open dialog) and their runs. */
#include "load_picture.h"
#include "thumbnail.h"

#include <gegl.h>
#include <libgimp/gimp.h>

#include <string.h>

#define LOAD_PROC "file-gem-load"
#define LOAD_THUMB_PROC "file-gem-load-thumb"

/* GEM raster headers and nothing else a .img may be (disk images begin with boot code or
 * zeros): a version word below 256, 1 to 32 planes, a width and a height, and a header of 8 or
 * 9 words or the XIMG marker of an extended one. A test whose offset ends in & must hold
 * together with the next; GIMP reads the words big-endian, as the file holds them. */
#define GEM_WORDS "0&,byte,0,4&,short,>0,4&,short,<33,12&,short,>0,14&,short,>0,"
static const gchar kMagic[] =
    GEM_WORDS "2,short,8," GEM_WORDS "2,short,9," GEM_WORDS "16,string,XIMG";

static void query(void) {
    static const GimpParamDef loadArgs[] = {
        {GIMP_PDB_INT32, "run-mode",
         "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
        {GIMP_PDB_STRING, "filename", "The name of the file to load"},
        {GIMP_PDB_STRING, "raw-filename", "The name entered"},
    };
    static const GimpParamDef loadReturns[] = {
        {GIMP_PDB_IMAGE, "image", "Output image"},
    };
    static const GimpParamDef thumbArgs[] = {
        {GIMP_PDB_STRING, "filename", "The name of the file to load"},
        {GIMP_PDB_INT32, "thumb-size", "Preferred thumbnail size"},
    };
    static const GimpParamDef thumbReturns[] = {
        {GIMP_PDB_IMAGE, "image", "Thumbnail image"},
        {GIMP_PDB_INT32, "image-width", "Width of the full-sized image"},
        {GIMP_PDB_INT32, "image-height", "Height of the full-sized image"},
        {GIMP_PDB_INT32, "image-type", "Type of the full-sized image"},
        {GIMP_PDB_INT32, "num-layers", "Number of layers in the image"},
    };

    gimp_install_procedure(
        LOAD_PROC, "Loads GEM raster images",
        "Loads GEM raster (.IMG) images through the gemimg filter module: palette pictures as "
        "indexed images with the picture's colour map, true colour as RGB; one layer, the "
        "header's resolution. A cut file loads the rows it holds, with a message.",
        "gemimg", "gemimg", GEMIMG_VERSION, "GEM raster image", NULL, GIMP_PLUGIN,
        G_N_ELEMENTS(loadArgs), G_N_ELEMENTS(loadReturns), loadArgs, loadReturns);
    gimp_register_file_handler_mime(LOAD_PROC, "image/x-gem");
    gimp_register_magic_load_handler(LOAD_PROC, "img,ximg", "", kMagic);

    gimp_install_procedure(LOAD_THUMB_PROC, "Loads a thumbnail of a GEM raster image",
                           "The picture scaled down to fit the size asked for.", "gemimg", "gemimg",
                           GEMIMG_VERSION, NULL, NULL, GIMP_PLUGIN, G_N_ELEMENTS(thumbArgs),
                           G_N_ELEMENTS(thumbReturns), thumbArgs, thumbReturns);
    gimp_register_thumbnail_loader(LOAD_PROC, LOAD_THUMB_PROC);
}

static GimpParam values[6];

/* A failed run: its status and message, which GIMP shows or a batch run prints. */
static gint failed(GimpPDBStatusType status, GError *error) {
    values[0].data.d_status = status;
    if (error == NULL) return 1;
    values[1].type = GIMP_PDB_STRING;
    values[1].data.d_string = error->message;
    return 2;
}

static gint runLoad(const GimpParam *param) {
    GError *error = NULL;
    const gint32 image = gem_load_picture(param[1].data.d_string, GEM_LOAD_OPEN, &error);
    if (image == -1) return failed(GIMP_PDB_EXECUTION_ERROR, error);
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = image;
    return 2;
}

static gint runThumbnail(const GimpParam *param) {
    GError *error = NULL;
    GemThumbnail thumbnail;
    if (!gem_load_thumbnail(param[0].data.d_string, param[1].data.d_int32, &thumbnail, &error))
        return failed(GIMP_PDB_EXECUTION_ERROR, error);
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = thumbnail.image;
    values[2].type = GIMP_PDB_INT32;
    values[2].data.d_int32 = thumbnail.width;
    values[3].type = GIMP_PDB_INT32;
    values[3].data.d_int32 = thumbnail.height;
    values[4].type = GIMP_PDB_INT32;
    values[4].data.d_int32 = thumbnail.type;
    values[5].type = GIMP_PDB_INT32;
    values[5].data.d_int32 = 1;
    return 6;
}

static void run(const gchar *name, gint count, const GimpParam *param, gint *returnCount,
                GimpParam **returns) {
    gegl_init(NULL, NULL);
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    *returns = values;
    if (strcmp(name, LOAD_PROC) == 0 && count >= 2)
        *returnCount = runLoad(param);
    else if (strcmp(name, LOAD_THUMB_PROC) == 0 && count >= 2)
        *returnCount = runThumbnail(param);
    else
        *returnCount = failed(GIMP_PDB_CALLING_ERROR, NULL);
}

const GimpPlugInInfo PLUG_IN_INFO = {NULL, NULL, query, run};

int main(int argc, char *argv[]) {
    return gimp_main(&PLUG_IN_INFO, argc, argv);
}
