// A stream as the decoding routines see it: the parts of the per-stream block they work on and
// the host's file. Nothing here depends on how the exported routines arrange their blocks.
#pragma once

#include <cstdint>

#include "gem/image.h"
#include "gemimg/filter.h"
#include "input/block_reader.h"
#include "interface/host_routines.h"

namespace gemimg {

// A row the host paused between two passes of. It stays in the row buffer and the reader stays
// after its data, so that going on costs no reading and no decoding; the stream's position is
// where the row's data starts, so that returning there decodes the row again.
struct HeldRow {
    bool inBuffer;
    uint32_t start;
};

struct StreamContext {
    GemImage &image;
    SaveData &save;
    BlockReader &reader;
    HeldRow &held;
    HostFile *file;
    const HostRoutines &host;
};

// Checks the file id, fills the host's FormatInfo, reads the header and allocates the row buffer.
// Returns VwOk, VwNotHandled or VwNoMemory.
int16_t openStream(StreamContext &stream, uint32_t fileId, void *formatInfo);

// Releases the row buffer, if one is held.
void closeStream(GemImage &image);

// Section start, image header and, for the palette types, the palette.
void sendSection(const GemImage &image, const HostRoutines &host);

// Delivers rows until the host pauses or the last row is out.
void readRows(StreamContext &stream);

// The position a host saves: the reader's, or the start of a held row's data.
uint32_t tellStream(const StreamContext &stream);

// Moves to `target`, letting go of a held row. Returns what seekReader returns.
bool seekStream(StreamContext &stream, uint32_t target);

} // namespace gemimg
