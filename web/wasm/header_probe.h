// A file's first bytes, looked at before the page reads the file whole: whether it can be a GEM
// raster image at all, and whether the page can take it on (the file's size and the picture's
// pixels within page_limits.h), so that nothing it cannot show is ever copied in.
#ifndef GEMIMG_WEB_HEADER_PROBE_H
#define GEMIMG_WEB_HEADER_PROBE_H

#include <gemimg/picture/gem_header.h>

#include <cstdint>
#include <span>
#include <string>

namespace gemimg::web {

enum class ProbeVerdict {
    Fits,     // worth reading whole
    Refused,  // not a GEM raster image
    TooLarge, // a GEM raster image larger than the page takes on
};

struct Probe {
    picture::HeaderCheck check;
    ProbeVerdict verdict = ProbeVerdict::Fits;
    // Refused, TooLarge: why, as a phrase ("not a GEM raster image: ...").
    std::string message;
};

// `start` is the file's first bytes (picture::kHeaderLookBytes, or the whole file when it is
// shorter); fileSize may be beyond what a file the page reads can be.
Probe probeFile(std::span<const uint8_t> start, uint64_t fileSize);

} // namespace gemimg::web

#endif
