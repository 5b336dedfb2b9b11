/*
 * Reads a whole ELF file into memory and turns its section tables into plain lists of symbols and
 * needed libraries. The section headers come first, because the other tables are found by section
 * type and name their string table through sh_link. The version needs are read before the symbols,
 * since an import gets its library from the map they fill. A table the file lacks leaves its list
 * empty.
 */
#include "elf_image.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>

namespace gemimg::moduletest {
namespace {

class ElfReader {
  public:
    ElfReader(std::string path, std::vector<char> bytes)
        : path_(std::move(path)), bytes_(std::move(bytes)) {}

    // Copies the record out instead of casting a pointer, as an offset in the file need not be
    // aligned for T. T must be trivially copyable.
    template <typename T> T at(std::size_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) fail("record past the end of the file");
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }

    // The string ends at its zero byte or, lacking one, at the end of the file.
    std::string stringAt(std::size_t offset) const {
        if (offset >= bytes_.size()) fail("string past the end of the file");
        return std::string(bytes_.data() + offset,
                           strnlen(bytes_.data() + offset, bytes_.size() - offset));
    }

    [[noreturn]] void fail(const std::string &what) const {
        throw std::runtime_error(path_ + ": " + what);
    }

  private:
    std::string path_;
    std::vector<char> bytes_;
};

} // namespace

ElfImage readElfImage(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    ElfReader elf(path, std::vector<char>(std::istreambuf_iterator<char>(in), {}));

    const auto header = elf.at<Elf64_Ehdr>(0);
    // Records are copied without swapping bytes, so class and byte order are settled before any
    // other field is used.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        elf.fail("not a 64-bit little-endian ELF file");

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // Steps by the entry size the file states, not by the size of the struct.
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i] = elf.at<Elf64_Shdr>(header.e_shoff + i * header.e_shentsize);
    const Elf64_Shdr &names = sections.at(header.e_shstrndx);
    auto sectionName = [&](std::size_t index) {
        return index < sections.size() ? elf.stringAt(names.sh_offset + sections[index].sh_name)
                                       : std::string();
    };
    // The first section of a type, or null. The pointer stays valid because sections is not
    // resized after this.
    auto find = [&](uint32_t type) -> const Elf64_Shdr * {
        for (const Elf64_Shdr &s : sections)
            if (s.sh_type == type) return &s;
        return nullptr;
    };

    ElfImage image;

    // Version needs: which library each version index of the imports belongs to.
    std::map<uint16_t, std::string> libraryOfVersion;
    if (const Elf64_Shdr *needs = find(SHT_GNU_verneed)) {
        const Elf64_Shdr &strings = sections.at(needs->sh_link);
        // vn_aux and vn_next count bytes from the current entry, vna_next from the current
        // auxiliary record. The stored counts end both loops.
        std::size_t need = needs->sh_offset;
        for (uint32_t n = 0; n < needs->sh_info; ++n) {
            const auto entry = elf.at<Elf64_Verneed>(need);
            const std::string file = elf.stringAt(strings.sh_offset + entry.vn_file);
            std::size_t aux = need + entry.vn_aux;
            for (uint16_t a = 0; a < entry.vn_cnt; ++a) {
                const auto version = elf.at<Elf64_Vernaux>(aux);
                libraryOfVersion[version.vna_other] = file;
                aux += version.vna_next;
            }
            need += entry.vn_next;
        }
    }
    const Elf64_Shdr *versions = find(SHT_GNU_versym);

    auto readTable = [&](const Elf64_Shdr &table, bool withVersions) {
        std::vector<ElfSymbol> out;
        const Elf64_Shdr &strings = sections.at(table.sh_link);
        const std::size_t count = table.sh_size / sizeof(Elf64_Sym);
        // Entry 0 is the reserved null symbol: a table of 192 bytes holds 8 entries of 24 bytes
        // and gives 7 symbols.
        for (std::size_t i = 1; i < count; ++i) {
            const auto sym = elf.at<Elf64_Sym>(table.sh_offset + i * sizeof(Elf64_Sym));
            ElfSymbol s;
            s.name = elf.stringAt(strings.sh_offset + sym.st_name);
            s.defined = sym.st_shndx != SHN_UNDEF;
            s.weak = ELF64_ST_BIND(sym.st_info) == STB_WEAK;
            s.global = s.weak || ELF64_ST_BIND(sym.st_info) == STB_GLOBAL;
            // Indexes from SHN_LORESERVE up, such as SHN_ABS, name no section; those symbols are
            // defined but keep an empty section.
            if (s.defined && sym.st_shndx < SHN_LORESERVE) s.section = sectionName(sym.st_shndx);
            if (withVersions && versions != nullptr && !s.defined) {
                // The version table runs parallel to the dynamic symbols, one 16-bit word each.
                // The top bit is only a flag: 0x8003 looks up version 3.
                const auto index = static_cast<uint16_t>(
                    elf.at<uint16_t>(versions->sh_offset + i * sizeof(uint16_t)) & 0x7FFF);
                if (auto it = libraryOfVersion.find(index); it != libraryOfVersion.end())
                    s.library = it->second;
            }
            out.push_back(std::move(s));
        }
        return out;
    };
    if (const Elf64_Shdr *dynsym = find(SHT_DYNSYM))
        image.dynamicSymbols = readTable(*dynsym, true);
    if (const Elf64_Shdr *symtab = find(SHT_SYMTAB)) image.symbols = readTable(*symtab, false);

    if (const Elf64_Shdr *dynamic = find(SHT_DYNAMIC)) {
        const Elf64_Shdr &strings = sections.at(dynamic->sh_link);
        for (std::size_t off = dynamic->sh_offset;
             off + sizeof(Elf64_Dyn) <= dynamic->sh_offset + dynamic->sh_size;
             off += sizeof(Elf64_Dyn)) {
            const auto entry = elf.at<Elf64_Dyn>(off);
            // DT_NULL ends the list even when the section has room for more entries.
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED)
                image.neededLibraries.push_back(elf.stringAt(strings.sh_offset + entry.d_un.d_val));
        }
    }
    return image;
}

} // namespace gemimg::moduletest
