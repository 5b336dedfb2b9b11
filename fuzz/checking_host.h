// The host the module's stream calls back: its output routines, each checking that it is called
// when and as it may be, and the checks of the records the stream gives the host. Every check
// that fails is noted in the running host (or aborts at once, see abortOnFailure).
#ifndef GEMIMG_FUZZ_CHECKING_HOST_H
#define GEMIMG_FUZZ_CHECKING_HOST_H

#include "behaviour.h"
#include "gemimg/filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gemimg::fuzz {

inline constexpr uint32_t kUserWord1 = 0x600DF00D;
inline constexpr uint32_t kUserWord2 = 0x5EEDC0DE;
// Rows cost their bytes and a little for the calls. A decode is followed only this far, so that
// headers asking for gigabytes of rows keep each run short; past it the host closes the stream.
inline constexpr uint64_t kWorkBudget = uint64_t{1} << 18;
// What FormatInfo holds before VwStreamOpen, so that the bytes the module wrote show.
inline constexpr uint8_t kUnwritten = 0xA5;

inline uint64_t hashOf(const uint8_t *bytes, std::size_t size) {
    uint64_t hash = 0xCBF29CE484222325;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3;
    return hash;
}

// Which module routine is running, and so which calls back may come.
enum class Phase { Idle, Opening, Section, Reading, Seeking };

struct Host {
    Host(const Behaviour &b, bool pausing) : behaviour(b), random(b.seed), pauses(pausing) {}

    const Behaviour &behaviour;
    Random random;
    bool pauses;
    // Hashes of the rows of an uninterrupted decode, when known, and whether rows are checked
    // against them (a short-reading file may give other bytes once the host has gone back).
    const std::vector<uint64_t> *reference = nullptr;
    bool checkContent = false;
    std::vector<uint64_t> hashes; // every row delivered, in order

    Phase phase = Phase::Idle;
    // The every-plane requests of the open running, and the last one's plane count.
    unsigned everyPlaneRequests = 0;
    uint32_t everyPlaneArgs[2] = {0, 0};
    std::vector<int32_t> sectionCalls;
    bool haveHeader = false;
    ImageHeader header{};
    uint32_t rowBytes = 0;
    uint64_t rowCost = 0;

    uint32_t rows = 0; // image rows received, counted on from a restored boundary
    bool awaitingNotify = false;
    bool ended = false;
    uint32_t rowsThisRead = 0;
    int32_t lastAnswer = 0;
    uint64_t calls = 0;
    uint64_t work = 0;
    std::string failure;

    void fail(const std::string &what);
};

extern Host *host; // the host whose stream is running; one at a time

// "rows of height" (as "3 of 10"), for messages.
std::string rowText(uint32_t rows, uint32_t height);

struct RoutineSlot {
    int32_t id;
    VwRoutine routine;
};

// The output routines the host installs, SoNotify among them.
const std::array<RoutineSlot, 7> &hostRoutines();
// The every-plane request, installed only where the behaviour asks for it.
VwRoutine everyPlaneRoutine();

// The image header VwStreamSection gave: a known type and depth, every other field in place.
void checkHeader(Host &h);
// VwStreamSection's calls: the section, the header, and the palette for the types that have one.
void checkSectionCalls(Host &h);
// What VwStreamOpen wrote into FormatInfo: the format's record where it took the file
// (`written`), and no byte beyond it.
void checkFormatInfo(Host &h, const FormatInfo &info, bool written);

} // namespace gemimg::fuzz

#endif
