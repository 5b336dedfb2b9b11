// The project's two decoders as the peer tests use them: the module driven through the host
// library, and the gemimg command when this build has it.
#ifndef GEMIMG_TESTS_PEER_OUR_DECODERS_H
#define GEMIMG_TESTS_PEER_OUR_DECODERS_H

#include "pnm.h"

#include <gemimg/host/module.h>
#include <gemimg/testhost/decode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::peer {

// An uninterrupted decode of the file's bytes.
testhost::DecodedImage decodeWithModule(const host::Module &module, std::span<const uint8_t> gem);

// The gemimg command built alongside the module, or nothing when this build has none.
std::optional<std::string> gemimgCommand();

// `gemimg convert` of the file's bytes, through the module under test, to a file of the given
// extension ("pbm", "ppm", "png", ...), with any further options; returns what it wrote. Throws
// std::runtime_error when the command fails.
std::vector<uint8_t> convertWithGemimg(const std::string &command, std::span<const uint8_t> gem,
                                       const std::string &extension,
                                       const std::vector<std::string> &options = {});
// The same, for a PBM, PGM or PPM output, read back.
PnmImage convertWithGemimgToPnm(const std::string &command, std::span<const uint8_t> gem,
                                const std::string &extension,
                                const std::vector<std::string> &options = {});

// The index of the first of `rowBytes`-byte rows where a and b differ, or -1 when they are equal.
// Rasters of different lengths differ at the first row one of them lacks.
long firstDifferentRow(std::span<const uint8_t> a, std::span<const uint8_t> b,
                       std::size_t rowBytes);

} // namespace gemimg::peer

#endif
