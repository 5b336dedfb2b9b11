// Whole-image decoding through a Stream, into one value that tests and tools can compare.
#ifndef GEMIMG_TESTHOST_DECODE_H
#define GEMIMG_TESTHOST_DECODE_H

#include <gemimg/filter.h>
#include <gemimg/host/module.h>
#include <gemimg/testhost/host_file.h>
#include <gemimg/testhost/memory_file.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::testhost {

// Built on the host library: its loaded module and its errors.
using host::Module;

struct PaletteColor {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    bool operator==(const PaletteColor &) const = default;
};

struct DecodeOptions {
    uint32_t fileId = FileIdGemImg;
    // 0: never pause. n: answer NotifyRowDone with "pause" after every n-th row, so the image
    // arrives over several VwStreamRead calls.
    uint32_t pauseEvery = 0;
    // When set, the every-plane request is installed and answered with this.
    std::optional<int32_t> everyPlaneAnswer = std::nullopt;
};

struct DecodedImage {
    int16_t openStatus = 0;
    FormatInfo format{}; // as the module left it (see OpenResult)
    bool hasHeader = false;
    ImageHeader header{};
    std::vector<PaletteColor> palette;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int32_t> notifyKinds;
    bool done = false;      // NotifyImageDone arrived
    uint32_t readCalls = 0; // VwStreamRead calls made
    // The every-plane requests the module made: plane count and header length each.
    std::vector<std::array<uint32_t, 2>> everyPlaneRequests;
};

// Equal when everything the module delivered is equal; readCalls is left out, so a paused decode
// compares equal to an uninterrupted one.
bool operator==(const DecodedImage &a, const DecodedImage &b);
// Empty when a == b, otherwise a short account of the first differences, for test messages.
std::string describeDifferences(const DecodedImage &a, const DecodedImage &b);

// Opens, sections and reads the whole image from file; stops after the open when it fails.
DecodedImage decode(const Module &module, HostFile *file, const DecodeOptions &options = {});
DecodedImage decodeAll(const Module &module, std::span<const uint8_t> bytes,
                       const DecodeOptions &options = {},
                       const MemoryFileBehaviour &behaviour = {});

} // namespace gemimg::testhost

#endif
