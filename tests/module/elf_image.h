// What a test needs to know about a built shared object, read from its ELF file directly: the
// dynamic symbols with the library each import is bound to, the libraries it needs at run time,
// and the full symbol table with the section of each symbol.
#ifndef GEMIMG_TESTS_MODULE_ELF_IMAGE_H
#define GEMIMG_TESTS_MODULE_ELF_IMAGE_H

#include <string>
#include <vector>

namespace gemimg::moduletest {

struct ElfSymbol {
    std::string name;
    bool defined = false; // false: an import
    bool weak = false;
    bool global = false; // global or weak binding, as opposed to local
    std::string section; // for defined symbols: the name of the section holding it
    std::string library; // for versioned imports: the needed library the version belongs to
};

struct ElfImage {
    std::vector<ElfSymbol> dynamicSymbols;
    std::vector<ElfSymbol> symbols; // the full table; empty in a stripped file
    std::vector<std::string> neededLibraries;
};

// Reads a 64-bit little-endian ELF file; throws std::runtime_error naming the file otherwise.
ElfImage readElfImage(const std::string &path);

} // namespace gemimg::moduletest

#endif
