// The gdk-pixbuf loader module for GEM raster images: what gdk-pixbuf asks of a module (its
// format description and its routines), with every failure turned into a GError here, so that
// no exception ever reaches gdk-pixbuf or the application.
#include "load_error.h"
#include "picture_load.h"

#include <gemimg/host/disk_input.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using gemimg::pixbuf::LoadCallbacks;
using gemimg::pixbuf::LoadError;
using gemimg::pixbuf::PictureLoad;

// One incremental load, with the failure that ended it, reported again when it is stopped.
struct LoadContext {
    explicit LoadContext(const LoadCallbacks &callbacks) : load(callbacks) {}
    PictureLoad load;
    std::optional<LoadError> failure;
};

void setError(GError **error, const LoadError &failure) {
    g_set_error(error, GDK_PIXBUF_ERROR, failure.code(), "%s", failure.what());
}

// Runs one step of a load; a failure is kept in the context and set in `error`.
template <typename Step> gboolean guarded(LoadContext &context, GError **error, Step step) {
    if (context.failure) {
        setError(error, *context.failure);
        return FALSE;
    }
    try {
        step();
        return TRUE;
    } catch (const LoadError &failure) {
        context.failure = failure;
    } catch (const std::bad_alloc &) {
        context.failure = LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                                    "not enough memory to load the GEM image");
    } catch (const std::exception &failure) {
        context.failure =
            LoadError(GDK_PIXBUF_ERROR_FAILED,
                      std::string("the GEM image could not be loaded: ") + failure.what());
    }
    setError(error, *context.failure);
    return FALSE;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError **error) {
    try {
        return new LoadContext({sizeFunc, preparedFunc, updatedFunc, userData});
    } catch (const std::bad_alloc &) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to load the GEM image");
        return nullptr;
    }
}

gboolean loadIncrement(gpointer data, const guchar *bytes, guint size, GError **error) {
    auto &context = *static_cast<LoadContext *>(data);
    return guarded(context, error, [&] { context.load.add({bytes, size}); });
}

// Ends the load. A truncated file keeps the rows shown so far in the loader's pixbuf and
// reports the truncation, as gdk-pixbuf's own GIF loader does.
gboolean stopLoad(gpointer data, GError **error) {
    auto *context = static_cast<LoadContext *>(data);
    const gboolean finished = guarded(*context, error, [&] { context->load.finish(); });
    delete context;
    return finished;
}

// A whole file. A regular file is read by offset, as the picture needs it, through a copy of
// the stream's descriptor (gdk-pixbuf hands it over at the file's start); anything else (a pipe)
// is read from the stream in pieces, of which only those the picture needs are kept. A
// truncated file gives the rows it has together with the error, like gdk-pixbuf's GIF loader;
// gdk_pixbuf_new_from_file passes both on.
GdkPixbuf *loadFile(FILE *file, GError **error) {
    try {
        LoadContext context({});
        std::string reason;
        std::unique_ptr<gemimg::host::DiskInput> whole;
        if (std::ftell(file) == 0)
            whole = gemimg::host::DiskInput::openDescriptor(fileno(file), reason);
        bool ok = true;
        if (whole) {
            ok = guarded(context, error, [&] { context.load.loadWhole(std::move(whole)); });
        } else {
            std::vector<guchar> piece(64 * 1024);
            while (ok && !context.load.needsNoMore()) {
                const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
                if (got == 0) break;
                ok =
                    guarded(context, error, [&] { context.load.add(std::span(piece).first(got)); });
            }
            if (ok && std::ferror(file)) {
                g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                                    "the GEM image could not be read");
                return nullptr;
            }
            if (ok) ok = guarded(context, error, [&] { context.load.finish(); });
        }
        GdkPixbuf *picture = context.load.pixbuf();
        // A picture is given back when rows of it could be shown; otherwise only the error.
        if (picture == nullptr || (!ok && context.load.rowsShown() == 0)) return nullptr;
        return GDK_PIXBUF(g_object_ref(picture));
    } catch (const std::bad_alloc &) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory to load the GEM image");
        return nullptr;
    }
}

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
    module->load = loadFile;
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
}

// Signatures: a version word below 256 (its first byte zero), then a header of 8 or 9 words and
// a plane count below 256 that is not zero; or the "XIMG" marker of an extended header after the
// 8 words. A disk image begins with boot code or zeros, neither of which these match.
G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
    static GdkPixbufModulePattern signature[] = {
        {const_cast<gchar *>("\x01\x01\x01\x08\x01\x01"), const_cast<gchar *>("zxz zn"), 80},
        {const_cast<gchar *>("\x01\x01\x01\x09\x01\x01"), const_cast<gchar *>("zxz zn"), 80},
        {const_cast<gchar *>(
             "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01XIMG"),
         const_cast<gchar *>("zxxxznxxxxxxxxxx    "), 100},
        {nullptr, nullptr, 0},
    };
    static const gchar *mimeTypes[] = {"image/x-gem", nullptr};
    static const gchar *extensions[] = {"img", "ximg", nullptr};
    info->name = const_cast<gchar *>("gemimg");
    info->signature = signature;
    info->description = const_cast<gchar *>("GEM raster image");
    info->mime_types = const_cast<gchar **>(mimeTypes);
    info->extensions = const_cast<gchar **>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
}

} // extern "C"
