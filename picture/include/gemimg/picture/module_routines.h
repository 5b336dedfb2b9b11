// The exported routines of a filter module, typed as the interface declares them: resolved by
// name from a loaded module (module.h), or taken from a module linked into the host itself
// (linked_module.h).
#ifndef GEMIMG_PICTURE_MODULE_ROUTINES_H
#define GEMIMG_PICTURE_MODULE_ROUTINES_H

#include <gemimg/filter.h>

namespace gemimg::picture {

// Members carry the export names, so that a call reads exactly like the call a host makes.
struct ModuleRoutines {
    VwGetRtnsFn VwGetRtns = nullptr;
    VwAllocProcFn VwAllocProc = nullptr;
    VwFreeProcFn VwFreeProc = nullptr;
    VwLocalUpFn VwLocalUp = nullptr;
    VwLocalDownFn VwLocalDown = nullptr;
    VwSetUserFn VwSetUser = nullptr;
    VwSetSoRtnFn VwSetSoRtn = nullptr;
    VwGetDataFn VwGetData = nullptr;
    VwSetDataFn VwSetData = nullptr;
    VwGetInfoFn VwGetInfo = nullptr;
    VwStreamOpenFn VwStreamOpen = nullptr;
    VwStreamCloseFn VwStreamClose = nullptr;
    VwStreamStepFn VwStreamSection = nullptr;
    VwStreamStepFn VwStreamRead = nullptr;
    VwStreamStepFn VwStreamTell = nullptr;
    VwStreamStepFn VwStreamSeek = nullptr;
    VwNoOpFn VwDoSpecial = nullptr;
    VwNoOpFn VwGetSectionData = nullptr;
    VwNoOpFn VwSetSectionData = nullptr;
    VwNoOpFn VwStreamReadRecord = nullptr;
};

} // namespace gemimg::picture

#endif
