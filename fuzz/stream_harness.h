// One stream of the module driven as a host drives it, over an input the fuzzer makes: a few
// bytes that choose how the host behaves (behaviour.h), then the file (harness_file.h). The host
// checks every call the module makes back (checking_host.h), calls the module's routines in the
// order a host does (stream_session.h), and drives an uninterrupted decode first, then the
// stream as the behaviour bytes say (stream_harness.cpp).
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
