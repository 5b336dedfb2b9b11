// The filter module every picture of the process is decoded by: found and loaded once, on first
// use, whichever thread asks first.
#ifndef GEMIMG_PIXBUF_FILTER_MODULE_H
#define GEMIMG_PIXBUF_FILTER_MODULE_H

#include <gemimg/host/module.h>

#include <string>

namespace gemimg::pixbuf {

struct FilterModule {
    const host::Module *module = nullptr; // null when it could not be loaded
    std::string failure;                  // why not, naming the places looked at
};

// GEMIMG_MODULE when set and not empty; else the installed module, found from where this loader
// is installed (so that an install moved to another prefix still works), else at the path the
// build was configured to install it to. A failure is remembered: the process does not retry.
const FilterModule &filterModule();

} // namespace gemimg::pixbuf

#endif
