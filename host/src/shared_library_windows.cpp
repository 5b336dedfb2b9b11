#include "shared_library.h"
#include "wide_path_windows.h"

#include <windows.h>

#include <cstring>

namespace gemimg::host::platform {
namespace {

// The system's text for the last error, without the trailing line break.
std::string lastErrorText() {
    const DWORD code = GetLastError();
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length != 0 ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

} // namespace

void *openLibrary(const std::string &path, std::string &error) {
    // A bare file name would be looked up along the DLL search path; a host loads exactly the
    // file it names.
    const std::string exact = path.find_first_of("/\\:") == std::string::npos ? ".\\" + path : path;
    // No message box for a file that is not a DLL: the caller reports the failure itself.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    const std::wstring wide = widePath(exact);
    HMODULE library = wide.empty() ? LoadLibraryA(exact.c_str()) : LoadLibraryW(wide.c_str());
    if (library == nullptr) error = lastErrorText();
    SetThreadErrorMode(previousMode, nullptr);
    return library;
}

VwRoutine findRoutine(void *library, const char *name) {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    // GetProcAddress hands back a generic code pointer; copy its bits into the routine type.
    VwRoutine routine = nullptr;
    static_assert(sizeof routine == sizeof address);
    std::memcpy(&routine, &address, sizeof routine);
    return routine;
}

void closeLibrary(void *library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace gemimg::host::platform
