// A stream as the decoding routines see it: the parts of the per-stream block they work on and
// the host's file. Nothing here depends on how the exported routines arrange their blocks.
#pragma once

#include <cstdint>

#include "gem/image.h"
#include "gemimg/filter.h"
#include "input/block_reader.h"
#include "interface/host_routines.h"

namespace gemimg {

struct StreamContext {
    GemImage &image;
    SaveData &save;
    BlockReader &reader;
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

} // namespace gemimg
