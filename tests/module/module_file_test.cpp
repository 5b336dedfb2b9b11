// The built module file itself: what it exports, what it needs at run time, and that it keeps
// no writable state of its own.
#include "elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using gemimg::moduletest::ElfImage;
using gemimg::moduletest::ElfSymbol;
using gemimg::moduletest::readElfImage;

const std::set<std::string> kExports = {
    "VwGetRtns",    "VwAllocProc",   "VwFreeProc",       "VwLocalUp",        "VwLocalDown",
    "VwSetUser",    "VwSetSoRtn",    "VwGetData",        "VwSetData",        "VwGetInfo",
    "VwStreamOpen", "VwStreamClose", "VwStreamSection",  "VwStreamRead",     "VwStreamTell",
    "VwStreamSeek", "VwDoSpecial",   "VwGetSectionData", "VwSetSectionData", "VwStreamReadRecord",
};

#ifdef GEMIMG_SANITIZER_BUILD
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isSanitizerRuntime(const std::string &library) {
    return startsWith(library, "libasan.so") || startsWith(library, "libubsan.so") ||
           startsWith(library, "libclang_rt.");
}

bool isSanitizerEntry(const std::string &name) {
    return startsWith(name, "__asan_") || startsWith(name, "__ubsan_") ||
           startsWith(name, "__sanitizer_");
}

// The function-call check of the undefined-behaviour sanitizer describes every function type
// with a type record whose virtual table comes from the C++ run-time library; instrumented code
// imports that one symbol and nothing else from it.
const std::string kFunctionTypeRecord = "_ZTVN10__cxxabiv120__function_type_infoE";

class ModuleFile : public testing::Test {
  protected:
    void SetUp() override { image_ = readElfImage(GEMIMG_MODULE_FILE); }
    ElfImage image_;
};

TEST_F(ModuleFile, ExportsExactlyTheTwentyRoutines) {
    std::set<std::string> exported;
    for (const ElfSymbol &s : image_.dynamicSymbols)
        if (s.defined && s.global) exported.insert(s.name);
    EXPECT_EQ(exported, kExports);
}

TEST_F(ModuleFile, NeedsOnlyTheCLibrary) {
    for (const std::string &library : image_.neededLibraries) {
        const bool allowed =
            library == "libc.so.6" ||
            (kSanitizerBuild && (isSanitizerRuntime(library) || library == "libstdc++.so.6"));
        EXPECT_TRUE(allowed) << "needs " << library;
    }
    EXPECT_NE(std::find(image_.neededLibraries.begin(), image_.neededLibraries.end(), "libc.so.6"),
              image_.neededLibraries.end());
}

// Every routine the module imports comes from the C library; under the sanitizers also the
// sanitizer runtimes' entries, which the instrumented host program provides.
TEST_F(ModuleFile, ImportsComeFromTheCLibraryOnly) {
    for (const ElfSymbol &s : image_.dynamicSymbols) {
        if (s.defined || s.weak) continue; // weak references are the toolchain's optional hooks
        if (s.library == "libc.so.6") continue;
        const bool sanitizerImport =
            kSanitizerBuild &&
            ((s.library.empty() && isSanitizerEntry(s.name)) || isSanitizerRuntime(s.library) ||
             (s.library == "libstdc++.so.6" && s.name == kFunctionTypeRecord));
        EXPECT_TRUE(sanitizerImport) << "imports " << s.name << " from "
                                     << (s.library.empty() ? "an unversioned library" : s.library);
    }
}

// Writable sections hold only what the toolchain puts there for every shared object (and, in a
// sanitizer build, the instrumentation's own records, which the compiler names __unnamed_N).
// Relocated constants (.data.rel.ro) are made read-only once the module is loaded.
TEST_F(ModuleFile, KeepsNoWritableStateOfItsOwn) {
    if (image_.symbols.empty()) GTEST_SKIP() << "the module file is stripped";
    const std::set<std::string> toolchain = {"__dso_handle", "completed.0", "__TMC_END__",
                                             "__bss_start",  "_edata",      "_end"};
    for (const ElfSymbol &s : image_.symbols) {
        const bool writable =
            s.section == ".data" || s.section == ".bss" || s.section == ".tdata" ||
            s.section == ".tbss" ||
            (startsWith(s.section, ".data.") && !startsWith(s.section, ".data.rel.ro")) ||
            startsWith(s.section, ".bss.");
        if (!writable || toolchain.count(s.name) != 0) continue;
        if (kSanitizerBuild && (startsWith(s.name, "__unnamed_") || isSanitizerEntry(s.name)))
            continue;
        ADD_FAILURE() << s.name << " lies in " << s.section;
    }
}

} // namespace
