// What the page takes on, so that a file is refused before it is read whole: the largest file
// it copies into memory, and the most pixels a picture it draws may have (each pixel takes 4
// bytes of the browser's memory once drawn).
#ifndef GEMIMG_WEB_PAGE_LIMITS_H
#define GEMIMG_WEB_PAGE_LIMITS_H

#include <cstdint>

namespace gemimg::web {

inline constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20; // 256 MiB
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;      // 1 GiB once drawn

} // namespace gemimg::web

#endif
