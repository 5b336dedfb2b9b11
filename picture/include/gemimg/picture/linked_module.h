// The routines of a module linked into the host itself (the browser's .wasm file, and tests of
// its entry layer), in the same table a loaded module fills.
#ifndef GEMIMG_PICTURE_LINKED_MODULE_H
#define GEMIMG_PICTURE_LINKED_MODULE_H

#include <gemimg/picture/module_routines.h>

namespace gemimg::picture {

inline ModuleRoutines linkedModuleRoutines() {
    ModuleRoutines r;
    r.VwGetRtns = &::VwGetRtns;
    r.VwAllocProc = &::VwAllocProc;
    r.VwFreeProc = &::VwFreeProc;
    r.VwLocalUp = &::VwLocalUp;
    r.VwLocalDown = &::VwLocalDown;
    r.VwSetUser = &::VwSetUser;
    r.VwSetSoRtn = &::VwSetSoRtn;
    r.VwGetData = &::VwGetData;
    r.VwSetData = &::VwSetData;
    r.VwGetInfo = &::VwGetInfo;
    r.VwStreamOpen = &::VwStreamOpen;
    r.VwStreamClose = &::VwStreamClose;
    r.VwStreamSection = &::VwStreamSection;
    r.VwStreamRead = &::VwStreamRead;
    r.VwStreamTell = &::VwStreamTell;
    r.VwStreamSeek = &::VwStreamSeek;
    r.VwDoSpecial = &::VwDoSpecial;
    r.VwGetSectionData = &::VwGetSectionData;
    r.VwSetSectionData = &::VwSetSectionData;
    r.VwStreamReadRecord = &::VwStreamReadRecord;
    return r;
}

} // namespace gemimg::picture

#endif
