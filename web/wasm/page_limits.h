// What the page takes on, so that a file is refused before it is read whole: the largest file
// it copies into memory, and the most pixels a picture it draws may have (each pixel takes 4
// bytes of the browser's memory once drawn). And what it keeps of a picture it shows.
#ifndef GEMIMG_WEB_PAGE_LIMITS_H
#define GEMIMG_WEB_PAGE_LIMITS_H

#include <cstdint>

namespace gemimg::web {

inline constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20; // 256 MiB
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;      // 1 GiB once drawn
// A picture shown keeps its rows as the PNG file has them, so that Save as PNG and Copy write
// that file without reading the picture again, where those rows come to at most this; a larger
// picture (a big scan in colour, 3 bytes a pixel) is not held twice while it is shown, and is
// read once more when it is saved.
inline constexpr uint64_t kMaxKeptPngBytes = uint64_t{64} << 20; // 64 MiB

} // namespace gemimg::web

#endif
