/*
 * Judges a file from its first bytes and stated size. The header is checked first, then the file's
 * length, then the pixel count, and the first failure decides the verdict and message.
 */
#include "header_probe.h"

#include "page_limits.h"

#include <gemimg/picture/session.h>

namespace gemimg::web {
namespace {

// Rounds up, so a file one byte over 256 MiB is given as 257 MiB, not as the limit itself.
std::string mebibytes(uint64_t bytes) {
    return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

} // namespace

Probe probeFile(std::span<const uint8_t> start, uint64_t fileSize) {
    Probe probe;
    probe.check = picture::checkHeader(start, fileSize);
    if (!probe.check.refusal.empty()) {
        probe.verdict = ProbeVerdict::Refused;
        probe.message = picture::refusalMessage(probe.check.refusal);
        return probe;
    }
    const picture::HeaderWords &h = *probe.check.header;
    // Widened to 64 bits before multiplying so the product cannot wrap at 32 bits. 16384 by 16384
    // gives exactly kMaxPixels and still fits.
    const uint64_t pixels = uint64_t{h.width} * h.height;
    if (fileSize > kMaxFileBytes) {
        probe.verdict = ProbeVerdict::TooLarge;
        probe.message = "too large for this page: it is " + mebibytes(fileSize) +
                        " long, and the page reads files of up to " + mebibytes(kMaxFileBytes);
    } else if (pixels > kMaxPixels) {
        probe.verdict = ProbeVerdict::TooLarge;
        probe.message = "too large for this page: its " + std::to_string(h.width) + " × " +
                        std::to_string(h.height) + " pixels would take " + mebibytes(4 * pixels) +
                        " of memory once drawn, and the page draws " + "pictures of up to " +
                        std::to_string(kMaxPixels) + " pixels (" + mebibytes(4 * kMaxPixels) + ")";
    }
    return probe;
}

} // namespace gemimg::web
