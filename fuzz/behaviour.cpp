/*
 * Turns the input's leading bytes into a host's behaviour with masks and shifts alone, so that
 * every byte pattern is usable. The upper six bits of b[1] feed three fields, and the read mode
 * decides which of them matters.
 */
#include "behaviour.h"

namespace gemimg::fuzz {

uint32_t Behaviour::reportedCount(uint32_t delivered) const {
    switch (oversizedChoice % 6) {
    case 0:
        return 0xFFFFFFFF; // negative as a signed count
    case 1:
        return 0x80000000;
    case 2:
        return kBlockSize + 1;
    case 3:
        return delivered + 0x10000; // the low 16 bits alone would say `delivered`
    case 4:
        return delivered / 2; // fewer than delivered
    default:
        // The remainder is 5 here, so the count is at least 4096 + 5000 = 9096.
        return kBlockSize + 1000 * oversizedChoice;
    }
}

Behaviour behaviourOf(std::span<const uint8_t, kBehaviourBytes> b) {
    Behaviour out;
    const uint32_t high = b[0] >> 3;
    switch (b[0] & 7) {
    case 6:
        out.fileId = FileIdGemImg | (high + 1) << 16;
        break;
    case 7:
        // The mask is 1 to 32, never 0, so the low 16 bits always differ and accepted() is false.
        out.fileId = FileIdGemImg ^ (high + 1);
        break;
    default:
        break;
    }
    out.reads = static_cast<Reads>(b[1] & 3);
    // From 1 to 4033: never zero, and always less than a block.
    out.maxPerRead = 1 + (b[1] >> 2) * 64u;
    out.oversizedChoice = b[1] >> 2;
    out.failFromRead = (b[1] >> 2) % 8;
    // One value in eight fails an allocation, numbered as in the enum of attempts.
    if (b[2] < 32) out.failAllocation = b[2] % 4;
    out.pauseChance = b[3];
    out.saveChance = b[4];
    out.restoreChance = b[5];
    out.notifyInstalled = (b[6] & 3) != 3;
    out.reopen = (b[6] & 4) != 0;
    out.closeEarly = (b[6] & 8) != 0;
    out.closeTwice = (b[6] & 16) != 0;
    out.skipClose = (b[6] & 32) != 0;
    out.forgeBoundaries = (b[6] & 64) != 0;
    out.restores = b[7] & 7;
    out.everyPlaneInstalled = (b[7] & 8) != 0;
    switch (b[7] >> 4) {
    case 0:
        out.everyPlaneAnswer = 0;
        break;
    case 1:
        out.everyPlaneAnswer = 0x10000; // only the low 16 bits count
        break;
    default:
        // The low bits are 2 to 15 here, so never a refusal.
        out.everyPlaneAnswer = static_cast<int32_t>(0x12340000u | (b[7] >> 4));
        break;
    }
    for (uint8_t byte : b)
        out.seed = (out.seed ^ byte) * 0x100000001B3;
    return out;
}

} // namespace gemimg::fuzz
