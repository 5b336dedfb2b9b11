/*
 * Turns a filter module's shared library into a table of typed function pointers, all or nothing.
 * Loading opens the library, passes each routine member with its export name through one resolver,
 * and builds a Module only if no name was missing. That Module then owns the library handle: moves
 * hand it on, and the destructor closes it.
 */
#include <gemimg/host/host_error.h>
#include <gemimg/host/module.h>

#include "shared_library.h"

#include <utility>
#include <vector>

namespace gemimg::host {
namespace {

// Resolves one routine into its typed member, or notes its name as missing.
class Resolver {
  public:
    explicit Resolver(void *library) : library_(library) {}

    // Fn is deduced from the member, so the cast takes whatever signature the member declares. A
    // missing name leaves the member untouched and the search goes on, so that one error can list
    // them all.
    template <typename Fn> void operator()(Fn &member, const char *name) {
        VwRoutine routine = platform::findRoutine(library_, name);
        if (routine == nullptr) {
            missing_.push_back(name);
            return;
        }
        member = reinterpret_cast<Fn>(routine);
    }

    std::string missingList() const {
        std::string list;
        for (const char *name : missing_) {
            if (!list.empty()) list += ", ";
            list += name;
        }
        return list;
    }

  private:
    void *library_;
    std::vector<const char *> missing_;
};

} // namespace

Module Module::load(const std::string &path) {
    std::string reason;
    void *library = platform::openLibrary(path, reason);
    if (library == nullptr) throw HostError("cannot load module '" + path + "': " + reason);

    picture::ModuleRoutines r;
    Resolver resolve(library);
    // Nothing checks that member and name belong together: a mismatched pair still compiles and
    // would call a routine through the wrong signature.
    resolve(r.VwGetRtns, "VwGetRtns");
    resolve(r.VwAllocProc, "VwAllocProc");
    resolve(r.VwFreeProc, "VwFreeProc");
    resolve(r.VwLocalUp, "VwLocalUp");
    resolve(r.VwLocalDown, "VwLocalDown");
    resolve(r.VwSetUser, "VwSetUser");
    resolve(r.VwSetSoRtn, "VwSetSoRtn");
    resolve(r.VwGetData, "VwGetData");
    resolve(r.VwSetData, "VwSetData");
    resolve(r.VwGetInfo, "VwGetInfo");
    resolve(r.VwStreamOpen, "VwStreamOpen");
    resolve(r.VwStreamClose, "VwStreamClose");
    resolve(r.VwStreamSection, "VwStreamSection");
    resolve(r.VwStreamRead, "VwStreamRead");
    resolve(r.VwStreamTell, "VwStreamTell");
    resolve(r.VwStreamSeek, "VwStreamSeek");
    resolve(r.VwDoSpecial, "VwDoSpecial");
    resolve(r.VwGetSectionData, "VwGetSectionData");
    resolve(r.VwSetSectionData, "VwSetSectionData");
    resolve(r.VwStreamReadRecord, "VwStreamReadRecord");

    const std::string missing = resolve.missingList();
    if (!missing.empty()) {
        // No Module owns the handle yet, so no destructor would close it on this throw.
        platform::closeLibrary(library);
        throw HostError("module '" + path + "' does not export: " + missing);
    }
    return Module(path, library, r);
}

Module::Module(std::string path, void *library, const picture::ModuleRoutines &routines)
    : path_(std::move(path)), library_(library), routines_(routines) {}

// The source is left with a null handle and an empty table, so the library is not closed twice.
Module::Module(Module &&other) noexcept
    : path_(std::move(other.path_)), library_(std::exchange(other.library_, nullptr)),
      routines_(std::exchange(other.routines_, {})) {}

Module &Module::operator=(Module &&other) noexcept {
    if (this != &other) {
        // Pointers copied earlier from this object's table die here, before the new library is
        // taken over. Without the self-test, assigning a Module to itself would close the library
        // it keeps.
        platform::closeLibrary(library_);
        path_ = std::move(other.path_);
        library_ = std::exchange(other.library_, nullptr);
        routines_ = std::exchange(other.routines_, {});
    }
    return *this;
}

Module::~Module() {
    platform::closeLibrary(library_);
}

} // namespace gemimg::host
