// The host's file: the input's bytes after the behaviour bytes, read as the behaviour says
// (honestly, a few bytes at a time, reporting other counts, or failing), with Read and Seek
// checking that the module reads whole aligned blocks into its own memory, and only from the
// routines that may read.
#ifndef GEMIMG_FUZZ_HARNESS_FILE_H
#define GEMIMG_FUZZ_HARNESS_FILE_H

#include "behaviour.h"
#include "gemimg/filter.h"

#include <cstdint>
#include <span>

namespace gemimg::fuzz {

struct HarnessFile {
    HostFile record; // first, so that the module's pointer leads back here
    std::span<const uint8_t> bytes;
    const Behaviour *behaviour = nullptr;
    uint32_t offset = 0;
    bool seekedSinceRead = false;
    unsigned reads = 0;
};

// The record's Read and Seek.
int32_t fileRead(HostFile *record, void *buffer, uint32_t count, uint32_t *countRead);
int32_t fileSeek(HostFile *record, uint32_t origin, uint32_t offset);

} // namespace gemimg::fuzz

#endif
