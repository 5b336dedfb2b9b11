// The platform seam for loading a module: open a library, find a routine, close it. Only this
// header and one implementation file per platform know how the platform does it.
#ifndef GEMIMG_HOST_SHARED_LIBRARY_H
#define GEMIMG_HOST_SHARED_LIBRARY_H

#include <gemimg/filter.h>

#include <string>

namespace gemimg::host::platform {

// Loads the library at path, resolving all its symbols now and keeping them out of the global
// namespace. Returns null and a reason in error when it cannot.
void *openLibrary(const std::string &path, std::string &error);

// The routine exported under name, or null.
VwRoutine findRoutine(void *library, const char *name);

void closeLibrary(void *library);

} // namespace gemimg::host::platform

#endif
