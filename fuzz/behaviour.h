// How the harness's host behaves, chosen by the input's first bytes, and the random choices it
// makes as it goes, seeded from those bytes.
//
// Behaviour bytes, in order:
//   0  the file id: mostly 1513, sometimes 1513 with high bits set (still accepted), sometimes
//      another id (refused)
//   1  the host's Read: honest, short (at most a few bytes per call), reporting an oversized or
//      negative count, or failing from some call on
//   2  an allocation of the module to fail (the ProcBlock, the LocalBlock, a row buffer), mostly
//      none
//   3  the chance of pausing after a row
//   4  the chance of saving the row boundary at a pause
//   5  the chance of returning to a saved boundary at a pause or after the end
//   6  flags: SoNotify left out, reopening the stream, closing early, closing twice, freeing the
//      block without closing, now and then returning to a forged boundary (16 bytes the module
//      never gave: any position, row count, repeat count and phase)
//   7  how many returns to saved boundaries, at most (bits 0 to 2); whether the every-plane
//      request is installed (bit 3) and what it answers (bits 4 to 7: 0, a refusal only in the
//      high 16 bits, or a grant)
#ifndef GEMIMG_FUZZ_BEHAVIOUR_H
#define GEMIMG_FUZZ_BEHAVIOUR_H

#include "gemimg/filter.h"
#include "stream_harness.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace gemimg::fuzz {

// The module reads its file a block of this size at a time.
inline constexpr uint32_t kBlockSize = 4096;

enum class Reads { Honest, Short, Oversized, Failing };

struct Behaviour {
    uint32_t fileId = FileIdGemImg;
    Reads reads = Reads::Honest;
    uint32_t maxPerRead = kBlockSize; // Short
    uint32_t oversizedChoice = 0;     // Oversized: see reportedCount()
    unsigned failFromRead = 0;        // Failing
    std::optional<unsigned> failAllocation;
    uint8_t pauseChance = 0;
    uint8_t saveChance = 0;
    uint8_t restoreChance = 0;
    bool notifyInstalled = true;
    bool reopen = false;
    bool closeEarly = false;
    bool closeTwice = false;
    bool skipClose = false;
    bool forgeBoundaries = false;
    unsigned restores = 0;
    bool everyPlaneInstalled = false;
    int32_t everyPlaneAnswer = 0;
    uint64_t seed = 0;

    bool accepted() const { return (fileId & 0xFFFF) == FileIdGemImg; }
    // Files that give the same bytes for a block every time it is read: every row of the image
    // is then known from one uninterrupted decode.
    bool sameBytesEveryRead() const { return reads == Reads::Honest || reads == Reads::Oversized; }

    // The count an oversized Read reports after delivering `delivered` bytes.
    uint32_t reportedCount(uint32_t delivered) const;
};

// Allocation attempts of the stream, in order.
enum : unsigned { kProcAllocation, kLocalAllocation, kRowAllocation, kReopenRowAllocation };

Behaviour behaviourOf(std::span<const uint8_t, kBehaviourBytes> bytes);

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // True with probability in256 / 256.
    bool chance(uint8_t in256) { return (next() & 0xFF) < in256; }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  private:
    uint64_t state_;
};

} // namespace gemimg::fuzz

#endif
