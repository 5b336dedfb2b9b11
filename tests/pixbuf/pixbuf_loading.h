// Loading pictures through gdk-pixbuf as applications do, and the pictures gemimg writes for the
// same files, in one form the tests compare.
#ifndef GEMIMG_TESTS_PIXBUF_PIXBUF_LOADING_H
#define GEMIMG_TESTS_PIXBUF_PIXBUF_LOADING_H

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::pixbuftest {

using Colour = std::array<uint8_t, 3>;

struct Pixels {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<Colour> colours; // row by row
    std::string xDpi;            // the pixbuf's "x-dpi" option, empty when it has none
    std::string yDpi;
};

// The whole pixbuf, or only the rows from `fromRow` to `toRow` (the others left black).
Pixels pixelsOf(GdkPixbuf *pixbuf, int fromRow = 0, std::optional<int> toRow = std::nullopt);

// Empty when equal; else where they first differ, for test messages. Rows from `fromRow` to
// `toRow` only, when given.
std::string describeDifference(const Pixels &expected, const Pixels &actual, int fromRow = 0,
                               std::optional<int> toRow = std::nullopt);

struct LoadOutcome {
    std::optional<Pixels> picture; // the pixbuf, when there is one
    std::optional<GQuark> errorDomain;
    int errorCode = 0;
    std::string errorMessage;
    bool failed() const { return errorDomain.has_value(); }
};

// gdk_pixbuf_new_from_file.
LoadOutcome loadFile(const std::string &path);

// What a GdkPixbufLoader told its listeners, in order.
struct LoaderLog {
    int sizePrepared = 0;
    int areaPrepared = 0;
    bool updatedBeforePrepared = false;
    // Each area-updated: first row and row count (the x range is always the whole width).
    std::vector<std::pair<int, int>> updates;
    bool updateNotWholeWidth = false;
    // The rows announced as shown, from the top, after each write.
    std::vector<int> rowsShownAfterWrite;
};

// A GdkPixbufLoader (of the given type, else found from the bytes) fed the bytes in pieces of
// `piece` bytes, then closed. `afterWrite` sees the loader's pixbuf and the rows shown after
// each write.
LoadOutcome loadInPieces(std::span<const uint8_t> bytes, std::size_t piece,
                         LoaderLog *log = nullptr, const char *type = nullptr,
                         const std::function<void(GdkPixbuf *, int rowsShown)> &afterWrite = {});

// The picture `gemimg convert FILE out.png` writes, read back with libpng; nothing when the
// command fails.
std::optional<Pixels> gemimgPicture(const std::string &path);

std::vector<uint8_t> readBytes(const std::string &path);
void writeBytes(const std::string &path, std::span<const uint8_t> bytes);

} // namespace gemimg::pixbuftest

#endif
