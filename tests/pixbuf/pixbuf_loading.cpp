/*
 * Loads pictures through gdk-pixbuf by two routes, from a path and through a loader fed in pieces,
 * and copies each result into Pixels, so no caller has a pixbuf to release. The command's own
 * conversion is read back into the same form, and two such pictures can then be compared in words.
 * GError contents move into LoadOutcome, which can hold a picture and an error at once.
 */
#include "pixbuf_loading.h"

#include "pixbuf_environment.h"
#include "support/command_runner.h"
#include "support/image_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gemimg::pixbuftest {
namespace {

// The returned text belongs to the pixbuf, so it is copied; a missing option becomes an empty
// string.
std::string option(GdkPixbuf *pixbuf, const char *key) {
    const gchar *value = gdk_pixbuf_get_option(pixbuf, key);
    return value != nullptr ? value : "";
}

// Takes ownership: the error is freed here and must not be used afterwards. A null error leaves
// errorDomain unset, so failed() stays false.
void takeError(LoadOutcome &outcome, GError *error) {
    if (error == nullptr) return;
    outcome.errorDomain = error->domain;
    outcome.errorCode = error->code;
    outcome.errorMessage = error->message;
    g_error_free(error);
}

// Shared by the signal handlers and the write loop. rowsShown is the lowest edge announced so far:
// updates (0, 10) and (10, 5) make it 15.
struct LoaderState {
    LoaderLog *log;
    int rowsShown = 0;
};

} // namespace

Pixels pixelsOf(GdkPixbuf *pixbuf, int fromRow, std::optional<int> toRow) {
    Pixels pixels;
    pixels.width = gdk_pixbuf_get_width(pixbuf);
    pixels.height = gdk_pixbuf_get_height(pixbuf);
    pixels.hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar *data = gdk_pixbuf_read_pixels(pixbuf);
    // Sized for the whole picture whatever the range, so an index means the same pixel in every
    // Pixels of this size.
    pixels.colours.resize(static_cast<std::size_t>(pixels.width) * pixels.height);
    const int end = std::min(toRow.value_or(pixels.height), pixels.height);
    for (int y = std::max(fromRow, 0); y < end; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // Rows lie rowstride bytes apart, which can exceed width times channels. With 3
            // channels and a rowstride of 12, pixel (1, 2) starts at byte 24 + 3 = 27. A fourth
            // channel is stepped over.
            const guchar *p = data + static_cast<std::size_t>(y) * rowstride + x * channels;
            pixels.colours[static_cast<std::size_t>(y) * pixels.width + x] = {p[0], p[1], p[2]};
        }
    pixels.xDpi = option(pixbuf, "x-dpi");
    pixels.yDpi = option(pixbuf, "y-dpi");
    return pixels;
}

// Compares size and colours only; alpha and resolution are left to the caller. The size check
// comes first because the loop uses one index for both pictures.
std::string describeDifference(const Pixels &expected, const Pixels &actual, int fromRow,
                               std::optional<int> toRow) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height);
    const int end = std::min(toRow.value_or(expected.height), expected.height);
    // Unlike in pixelsOf, fromRow is not clamped, so it must not be negative.
    for (int y = fromRow; y < end; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * expected.width + x;
            const Colour &a = actual.colours[i];
            const Colour &e = expected.colours[i];
            if (a != e) {
                auto text = [](const Colour &c) {
                    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                           std::to_string(c[2]);
                };
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       text(a) + ", expected " + text(e);
            }
        }
    return {};
}

LoadOutcome loadFile(const std::string &path) {
    LoadOutcome outcome;
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (pixbuf != nullptr) {
        // Copied before the reference is dropped, as the pixels go with the pixbuf.
        outcome.picture = pixelsOf(pixbuf);
        g_object_unref(pixbuf);
    }
    takeError(outcome, error);
    return outcome;
}

// The piece size must not be zero, or the loop would never advance. Ten bytes in pieces of 4 are
// written as 4, 4 and 2.
LoadOutcome loadInPieces(std::span<const uint8_t> bytes, std::size_t piece, LoaderLog *log,
                         const char *type,
                         const std::function<void(GdkPixbuf *, int rowsShown)> &afterWrite) {
    LoadOutcome outcome;
    GError *error = nullptr;
    GdkPixbufLoader *loader =
        type != nullptr ? gdk_pixbuf_loader_new_with_type(type, &error) : gdk_pixbuf_loader_new();
    if (loader == nullptr) {
        takeError(outcome, error);
        return outcome;
    }
    // Stands in when the caller wants no log, so the handlers need no null check.
    LoaderLog ignored;
    LoaderState state{log != nullptr ? log : &ignored};
    // The plus turns each captureless lambda into a plain function pointer, which G_CALLBACK can
    // cast. State travels by address, so it must outlive the loader, which is released before this
    // function returns.
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader *, int, int, gpointer data) {
                         ++static_cast<LoaderState *>(data)->log->sizePrepared;
                     }),
                     &state);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(+[](GdkPixbufLoader *, gpointer data) {
                         ++static_cast<LoaderState *>(data)->log->areaPrepared;
                     }),
                     &state);
    g_signal_connect(loader, "area-updated",
                     G_CALLBACK(+[](GdkPixbufLoader *loader, int x, int y, int width, int height,
                                    gpointer data) {
                         auto &s = *static_cast<LoaderState *>(data);
                         if (s.log->areaPrepared == 0) s.log->updatedBeforePrepared = true;
                         GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
                         if (x != 0 || pixbuf == nullptr || width != gdk_pixbuf_get_width(pixbuf))
                             s.log->updateNotWholeWidth = true;
                         s.log->updates.emplace_back(y, height);
                         // Taking the maximum keeps the count from falling when an area is
                         // announced again or out of order.
                         s.rowsShown = std::max(s.rowsShown, y + height);
                     }),
                     &state);

    bool writing = true;
    for (std::size_t at = 0; at < bytes.size() && writing; at += piece) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        writing = gdk_pixbuf_loader_write(loader, bytes.data() + at, count, &error) != FALSE;
        // Recorded for a failing write too, so the log has one entry for each write tried.
        state.log->rowsShownAfterWrite.push_back(state.rowsShown);
        // The pixbuf passed on is null until the loader has prepared its area.
        if (writing && afterWrite)
            afterWrite(gdk_pixbuf_loader_get_pixbuf(loader), state.rowsShown);
    }
    // A GError may be filled only once. After a failed write it already holds the cause, so the
    // loader is closed without asking for another; closing is needed either way before the last
    // reference goes.
    if (writing)
        gdk_pixbuf_loader_close(loader, &error);
    else
        gdk_pixbuf_loader_close(loader, nullptr);
    // The loader owns this pixbuf, so it is copied before the unref. A load that failed midway can
    // still yield a picture here.
    if (GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        outcome.picture = pixelsOf(pixbuf);
    takeError(outcome, error);
    g_object_unref(loader);
    return outcome;
}

// The counter gives each call its own output file. Alpha and resolution keep their defaults, as
// only size and colours are taken from the PNG.
std::optional<Pixels> gemimgPicture(const std::string &path) {
    static unsigned counter = 0;
    const std::string png = scratchPath("gemimg-" + std::to_string(counter++) + ".png");
    const tooltest::RunResult converted = tooltest::runCommand({"convert", path, png});
    if (!converted.exited || converted.status != 0) return std::nullopt;
    const tooltest::ReadImage image = tooltest::readPng(png);
    Pixels pixels;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.colours.assign(image.colours.begin(), image.colours.end());
    return pixels;
}

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Throws so that an unreadable file is not mistaken for an empty one.
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string &path, std::span<const uint8_t> bytes) {
    // Opening this way empties an existing file first, so a path can be reused for shorter
    // content.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace gemimg::pixbuftest
