// A filter module loaded at run time, with every exported routine resolved by name.
#ifndef GEMIMG_HOST_MODULE_H
#define GEMIMG_HOST_MODULE_H

#include <gemimg/filter.h>
#include <gemimg/picture/module_routines.h>

#include <string>

namespace gemimg::host {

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

    const picture::ModuleRoutines &routines() const { return routines_; }
    const std::string &path() const { return path_; }

  private:
    Module(std::string path, void *library, const picture::ModuleRoutines &routines);

    std::string path_;
    void *library_ = nullptr;
    picture::ModuleRoutines routines_;
};

} // namespace gemimg::host

#endif
