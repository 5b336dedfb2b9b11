// Seeded random GEM raster files from the test writer, of every image type, with scan-line runs
// (merged from identical rows, or of random counts at random plane rows), pattern runs, 8-plane
// alternation, extended headers, data that stops short of the height and data cut at a random
// byte.
#ifndef GEMIMG_TESTS_PROPERTIES_RANDOM_FILES_H
#define GEMIMG_TESTS_PROPERTIES_RANDOM_FILES_H

#include "support/gem_writer.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace gemimg::properties {

struct FileKind {
    const char *name;
    testsupport::Layout layout;
    uint16_t planes;
};

inline void PrintTo(const FileKind &kind, std::ostream *out) {
    *out << kind.name;
}

// Every image type, with and without 8 planes where the type allows both.
const std::vector<FileKind> &fileKinds();

struct Limits {
    uint16_t maxWidth = 120;
    uint16_t maxHeight = 40;
    bool mayCut = true; // cut some files at a random byte of their data
};

struct RandomFile {
    testsupport::GemImage image;
    testsupport::EncodeOptions options;
    std::vector<uint8_t> bytes;
    std::optional<std::size_t> cutAt; // where the data was cut, when it was
    std::string description;          // for test messages
};

RandomFile randomFile(const FileKind &kind, uint32_t seed, const Limits &limits = {});

// The file offset just past each coded row's items (scan-line run included).
std::vector<std::size_t> codedRowEnds(const RandomFile &file);

// How many rows the first `codedRows` coded rows deliver (repeats counted, dropped rows of 8-plane
// files not), at most the height.
uint32_t rowsDeliveredBy(const testsupport::GemImage &image, std::size_t codedRows);

} // namespace gemimg::properties

#endif
