// A filter module loaded at run time, with every exported routine resolved by name.
#ifndef GEMIMG_HOST_MODULE_H
#define GEMIMG_HOST_MODULE_H

#include <gemimg/filter.h>

#include <string>

namespace gemimg::host {

// The 20 exported routines, typed as the interface declares them. Members carry the export names
// so that a test reads exactly like the call a host makes.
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

// Owns the loaded library; the routines stay valid while the Module lives, so every Stream must
// end before its Module does.
class Module {
  public:
    // Loads the module file and resolves all 20 routines. Throws HostError naming the file and,
    // when the file loads but lacks routines, every routine that is missing.
    static Module load(const std::string &path);

    Module(Module &&other) noexcept;
    Module &operator=(Module &&other) noexcept;
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    ~Module();

    const ModuleRoutines &routines() const { return routines_; }
    const std::string &path() const { return path_; }

  private:
    Module(std::string path, void *library, const ModuleRoutines &routines);

    std::string path_;
    void *library_ = nullptr;
    ModuleRoutines routines_;
};

} // namespace gemimg::host

#endif
