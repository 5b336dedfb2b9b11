// The file formats this filter handles: one GEM raster entry, also read by the info queries.
#pragma once

#include <cstdint>

#include "gemimg/filter.h"

namespace gemimg {

struct FormatEntry {
    uint16_t fileId;
    uint8_t kind;
    char name[41];
};

inline constexpr FormatEntry kFormats[] = {
    {FileIdGemImg, KindBitmap, "GEM Bitmap (IMG)"},
};

inline constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

// The entry for a host file id (only its low 16 bits count), or null.
inline const FormatEntry *findFormat(uint32_t fileId) {
    for (const FormatEntry &entry : kFormats)
        if (entry.fileId == (fileId & 0xFFFF)) return &entry;
    return nullptr;
}

} // namespace gemimg
