// One stream of the module driven as a host drives it, over an input the fuzzer makes: a few
// bytes that choose how the host behaves, then the file.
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
//
// Checked as the stream goes: the every-plane request made at most once per open, inside
// VwStreamOpen, only for files it may be made for, and, when the file reads honestly, exactly
// for those with the header's plane count and length; the image type it gives; the section's
// calls and records; exactly `height` rows, each
// followed by NotifyRowDone, the last by NotifyImageDone alone, counting on from a restored
// boundary's rowsEmitted; every row inside a row buffer the module holds; no call after the end
// or outside the routine that may make it; the module's file reads aligned whole blocks into its
// own memory; no leaked or foreign memory; and, where the host's file reads the same bytes
// every time, every delivered row equal to the same row of an uninterrupted decode (until the
// host returns to a forged boundary, from where only the other checks hold), and that decode
// equal to the plain decoder's rows (plain_decoder.h) when the file reads honestly.
#ifndef GEMIMG_FUZZ_STREAM_HARNESS_H
#define GEMIMG_FUZZ_STREAM_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gemimg::fuzz {

inline constexpr std::size_t kBehaviourBytes = 8;

// Empty when every check held, else what failed first.
std::string driveStream(std::span<const uint8_t> input);

// When enabled, a failed check prints its message and aborts at once, in the failing call, so a
// fuzzer keeps the input and the stack.
void abortOnFailure(bool enabled);

} // namespace gemimg::fuzz

#endif
