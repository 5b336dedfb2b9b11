// The host's output routines, installed by id, and the two user words passed last to each.
#pragma once

#include <cstdint>

#include "gemimg/filter.h"

namespace gemimg {

struct HostRoutines {
    VwRoutine slots[SoIdCount]; // slot k - 1 holds the routine for id k
    uint32_t userWord1;
    uint32_t userWord2;
};

// The no-op every slot holds until the host installs a routine of its own.
inline VwRoutine noOpRoutine() {
    return reinterpret_cast<VwRoutine>(&VwDoSpecial);
}

void resetRoutines(HostRoutines &routines);

// Casts a slot to its routine type. A slot holding the no-op is never called: it would answer 0,
// and calling it through another signature is best avoided.
template <typename Fn> inline Fn installed(const HostRoutines &routines, int id) {
    const VwRoutine routine = routines.slots[id - 1];
    return routine == noOpRoutine() ? nullptr : reinterpret_cast<Fn>(routine);
}

inline int32_t notifyHost(const HostRoutines &r, int32_t kind) {
    const auto fn = installed<SoNotifyFn>(r, SoIdNotify);
    return fn ? fn(kind, 0, r.userWord1, r.userWord2) : 0;
}

inline void startSection(const HostRoutines &r) {
    if (const auto fn = installed<SoSectionStartFn>(r, SoIdSectionStart))
        fn(KindBitmap, 0, 0, r.userWord1, r.userWord2);
}

inline void sendImageHeader(const HostRoutines &r, const ImageHeader &header) {
    if (const auto fn = installed<SoImageHeaderFn>(r, SoIdImageHeader))
        fn(&header, r.userWord1, r.userWord2);
}

inline void beginPalette(const HostRoutines &r) {
    if (const auto fn = installed<SoPaletteBeginFn>(r, SoIdPaletteBegin))
        fn(r.userWord1, r.userWord2);
}

inline void sendPaletteColor(const HostRoutines &r, uint32_t red, uint32_t green, uint32_t blue) {
    if (const auto fn = installed<SoPaletteColorFn>(r, SoIdPaletteColor))
        fn(red, green, blue, r.userWord1, r.userWord2);
}

inline void endPalette(const HostRoutines &r) {
    if (const auto fn = installed<SoPaletteEndFn>(r, SoIdPaletteEnd)) fn(r.userWord1, r.userWord2);
}

// Asks a host that installed the request whether it wants every plane of the file (planes and
// header length as the header gives them); one that installed nothing keeps the default.
inline bool askForEveryPlane(const HostRoutines &r, uint32_t planes, uint32_t headerWords) {
    const auto fn = installed<SoEveryPlaneFn>(r, SoIdEveryPlane);
    return fn && (fn(planes, headerWords, r.userWord1, r.userWord2) & 0xFFFF) != 0;
}

inline void sendImageRow(const HostRoutines &r, const uint8_t *row) {
    if (const auto fn = installed<SoImageRowFn>(r, SoIdImageRow)) fn(row, r.userWord1, r.userWord2);
}

} // namespace gemimg
