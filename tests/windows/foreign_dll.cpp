// A DLL built the way the module must not be: a routine exported with the stdcall convention
// (decorated as VwGetRtns@8 on 32-bit x86) and the C++ runtime linked as a DLL. The table
// check must reject it.
#include <string>

#if defined(__i386__)
#define FOREIGN_CALL __stdcall
#else
#define FOREIGN_CALL
#endif

extern "C" __declspec(dllexport) int FOREIGN_CALL VwGetRtns(const char *text, int count) {
    return static_cast<int>(std::string(text, static_cast<std::size_t>(count)).find('V'));
}
