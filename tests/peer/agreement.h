// The comparison every gemtopnm test makes: gemtopnm's picture of a file against the module's
// rows and, where this build has it, the gemimg command's conversion of the same file.
#ifndef GEMIMG_TESTS_PEER_AGREEMENT_H
#define GEMIMG_TESTS_PEER_AGREEMENT_H

#include "pnm.h"

#include <gemimg/testhost/decode.h>

#include <cstdint>
#include <span>

namespace gemimg::peer {

// Monochrome: PBM rasters bit for bit. Four planes: the plane values of the module's nibbles,
// and the colours gemimg writes, which are those the module's palette gives the same plane
// values. Reports through gtest assertions.
void expectSamePixels(const PnmImage &gemtopnmPicture, const testhost::DecodedImage &ours,
                      std::span<const uint8_t> file);

} // namespace gemimg::peer

#endif
