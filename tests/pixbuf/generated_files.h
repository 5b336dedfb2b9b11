// GEM files the tests write themselves, for the cases the samples and real files leave out:
// rows whose data spans blocks, scan-line runs (repeated rows, which the module holds across a
// pause), 8 planes with repeated rows, and a file large enough that decoding twice would show.
#ifndef GEMIMG_TESTS_PIXBUF_GENERATED_FILES_H
#define GEMIMG_TESTS_PIXBUF_GENERATED_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace gemimg::pixbuftest {

struct GeneratedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<GeneratedFile> generatedFiles();
// About 150 KB of monochrome rows of random bits.
GeneratedFile largeFile();

} // namespace gemimg::pixbuftest

#endif
