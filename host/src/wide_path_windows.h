// Paths reach the host library as UTF-8; Windows file calls take UTF-16.
#ifndef GEMIMG_HOST_WIDE_PATH_WINDOWS_H
#define GEMIMG_HOST_WIDE_PATH_WINDOWS_H

#include <windows.h>

#include <string>

namespace gemimg::host::platform {

// The UTF-16 form of a UTF-8 path, or empty when the path is not valid UTF-8 (the caller then
// falls back to the narrow call, which reads it in the ANSI code page).
inline std::wstring widePath(const std::string &path) {
    if (path.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), length);
    return wide;
}

} // namespace gemimg::host::platform

#endif
