// The page's module: the one linked into gemimg.wasm, through which libgemimg's core reads every
// picture.
#include <gemimg_core.h>

#include <gemimg/picture/linked_module.h>

namespace gemimg::library {

const picture::ModuleRoutines *defaultModule(std::string &) {
    static const picture::ModuleRoutines routines = picture::linkedModuleRoutines();
    return &routines;
}

} // namespace gemimg::library
