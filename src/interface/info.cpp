// Answers to the host's fixed questions about the filter.
#include <cstring>

#include "gem/format_table.h"
#include "gemimg/filter.h"

namespace {

// When the filter was built, as "Mmm dd yyyy" and "hh:mm:ss".
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
// Both sizes include the terminating null, which is copied to the host too.
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

constexpr uint16_t kSaveDataSize = 16;
// A fixed number, not derived from sizeof(ProcBlock), so changing that block does not change the
// answer.
constexpr uint16_t kReportedStateSize = 4196;
constexpr uint32_t kMarker = 0x12345678;

// Stores the low byte first on any machine, so 4196 (0x1064) becomes 64 10. The byte copy lets
// dest have any alignment.
void put16(void *dest, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    std::memcpy(dest, bytes, 2);
}

void put32(void *dest, uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(dest, bytes, 4);
}

} // namespace

// Returns 1 once an answer is written; a null dest or an unknown id gives 0 and writes nothing. No
// size is passed, so dest must have room for the answer to that id.
extern "C" VW_API int32_t VwGetInfo(void *dest, uint32_t id) {
    if (dest == nullptr) return 0;
    // Only the low 16 bits of the id select the question.
    switch (static_cast<uint16_t>(id)) {
    case InfoSaveDataSize:
        put16(dest, kSaveDataSize);
        return 1;
    case InfoStateSize:
        put16(dest, kReportedStateSize);
        return 1;
    case InfoValue3:
        put16(dest, 48);
        return 1;
    case InfoValue4:
        put16(dest, 400);
        return 1;
    case InfoValue5:
        put16(dest, 440);
        return 1;
    case InfoFormatCount:
        put16(dest, gemimg::kFormatCount);
        return 1;
    case InfoFileIds:
        // The ids are packed two bytes apart in table order, 2 * kFormatCount bytes in all;
        // InfoFormatCount tells the host how many to expect.
        for (int i = 0; i < gemimg::kFormatCount; ++i)
            put16(static_cast<uint8_t *>(dest) + 2 * i, gemimg::kFormats[i].fileId);
        return 1;
    case InfoBuildDate:
        std::memcpy(dest, kBuildDate, sizeof kBuildDate);
        return 1;
    case InfoBuildTime:
        std::memcpy(dest, kBuildTime, sizeof kBuildTime);
        return 1;
    case InfoValue10:
    case InfoValue11:
        put16(dest, 0);
        return 1;
    case InfoMarker:
        put32(dest, kMarker);
        return 1;
    case InfoValue13:
        put32(dest, 0);
        return 1;
    default:
        return 0;
    }
}
