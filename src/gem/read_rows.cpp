// Decoding rows and handing them to the host.
//
// Each call decodes whole rows into the row buffer and delivers each finished row through the
// one emission point below: as many passes as a scan-line run asked for, each followed by a
// notification whose answer may pause the stream. In 8-plane files every second finished row is
// dropped without any call, unless the host asked for every plane.
//
// A pause can fall between two passes of a repeated row. The stream then holds that row:
// `repeatCount` keeps the passes still owed, `rowPhase` carries kHeldRow, and the row stays in
// the row buffer with the reader after its data, so that the next call only delivers the passes
// owed. The position told at that pause is where the row's data starts: a call after returning
// there decodes the row again before delivering them. Either way pausing never changes the image.
#include "gem/chunky_pixels.h"
#include "gem/items.h"
#include "gem/plane_bytes.h"
#include "gem/plane_merge.h"
#include "gem/row_targets.h"
#include "gem/stream.h"

namespace gemimg {
namespace {

constexpr uint32_t kPhaseBit = 1;
// Set in rowPhase while a row with passes still owed is held.
constexpr uint32_t kHeldRow = 0x100;

// Decodes items into `row` until its index reaches `end`: the end of the row, or of a plane row
// in planar images. Items are read from the block directly while it holds what they may read
// (kShortItemReach bytes for a run or a short bit string, the longest item's length for any
// other) and the row has room for the longest item's pieces, and the reader is brought up to
// date after them; near the block's end, past the end of the file and in the last bytes of a
// full row buffer, byte by byte through the reader.
template <typename Row> void decodePart(StreamContext &stream, Row row, uint32_t end) {
    BlockReader &reader = stream.reader;
    const GemImage &image = stream.image;
    const uint32_t longest = longestItem(image);
    const uint32_t shortEnd = shortItemsEnd(row, end);
    do {
        if (row.index < shortEnd && reader.remaining >= static_cast<int32_t>(kShortItemReach)) {
            const uint8_t *start = reader.block + reader.cursor;
            const uint8_t *blockEnd = start + reader.remaining;
            const uint8_t *lastShortStart = blockEnd - kShortItemReach;
            HeldItemBytes source{start, blockEnd};
            do {
                if (!decodeShortItem(source, row)) {
                    if (static_cast<uint32_t>(blockEnd - source.at) < longest) break;
                    decodeItem(source, row, image, stream.save.repeatCount);
                }
            } while (row.index < shortEnd && source.at <= lastShortStart);
            const auto used = static_cast<uint32_t>(source.at - start);
            reader.cursor += used;
            reader.remaining -= static_cast<int32_t>(used);
            if (row.index >= end) return;
        }
        ItemSource source{reader, stream.file};
        decodeItem(source, row, image, stream.save.repeatCount);
    } while (row.index < end);
}

// Four plane rows make one 4-bit row, every plane row of the scan line one row of bytes, a part
// of chunky pixels one row of red, green and blue bytes; a scan-line run at the start of any
// part counts.
void decodeRow(StreamContext &stream) {
    GemImage &image = stream.image;
    const uint32_t end = image.partBytes;
    switch (image.rowKind) {
    case RowKind::Bytes:
        decodePart(stream, ByteRow{image.rowBuffer, image.rowCapacity, 0}, end);
        return;
    case RowKind::Planar16:
        for (unsigned p = 0; p < kPlanesPerRow; ++p)
            decodePart(stream, ByteRow{image.planes[p], image.planeCapacity, 0}, end);
        mergePlanes(image.planes, end, image.planeCapacity, image.rowBuffer, image.rowCapacity,
                    image.planeMerge);
        return;
    case RowKind::EveryPlane:
        for (unsigned p = 0; p < image.partsPerRow; ++p)
            decodePart(stream, ByteRow{image.planes[p], image.planeCapacity, 0}, end);
        mergePlaneBytes(image.planes, end, image.planeCapacity, image.rowBuffer, image.rowCapacity,
                        image.planeMerge);
        return;
    case RowKind::Chunky:
        if (image.chunky == nullptr) {
            // 24-bit pixels are the row's own bytes.
            decodePart(stream, ByteRow{image.rowBuffer, image.rowCapacity, 0}, end);
            return;
        }
        decodePart(stream, ByteRow{image.chunky, image.chunkyCapacity, 0}, end);
        // The pixels the row shows, and the one after them whose red byte is the row's last
        // when the width is not a multiple of 8.
        chunkyToRgb(image.chunkyPixel, image.chunky,
                    image.header.width + (image.header.width % 8 != 0 ? 1 : 0), image.rowBuffer);
        return;
    }
}

// A row that the 8-plane alternation drops is read item by item but nothing of it is written:
// it is never delivered, and the row decoded after it writes every byte of its own.
void skipRow(StreamContext &stream) {
    const GemImage &image = stream.image;
    for (unsigned part = 0; part < image.partsPerRow; ++part)
        decodePart(stream, SkippedRow{0}, image.partBytes);
}

enum class Flow { Continue, Return };

// Delivers the finished row in the row buffer, once or as many times as `repeatCount` says.
// `rowStart` is where the row's data begins, for holding the row if the host pauses mid-way.
Flow deliverRow(StreamContext &stream, uint32_t rowStart) {
    SaveData &save = stream.save;
    const HostRoutines &host = stream.host;
    for (;;) {
        ++save.rowsEmitted;
        sendImageRow(host, stream.image.rowBuffer);
        if (save.rowsEmitted >= stream.image.header.height) {
            notifyHost(host, NotifyImageDone);
            return Flow::Return;
        }
        const bool pause = (notifyHost(host, NotifyRowDone) & 0xFFFF) != 0;
        if (pause) {
            if (save.repeatCount > 1) {
                save.repeatCount = static_cast<uint16_t>(save.repeatCount - 1);
                save.rowPhase |= kHeldRow;
                stream.held = {true, rowStart};
            }
            return Flow::Return;
        }
        if (save.repeatCount != 0) --save.repeatCount;
        if (save.repeatCount == 0) return Flow::Continue;
    }
}

// Delivers the passes still owed of the held row: from the row buffer when it still holds the
// row, else decoded again from the reader, which stands where the row's data starts. The row was
// counted in the row phase when it was first finished, and a scan-line run in its data is not
// counted again.
Flow resumeHeldRow(StreamContext &stream) {
    SaveData &save = stream.save;
    const uint16_t owed = save.repeatCount;
    const uint32_t rowStart = tellStream(stream);
    save.rowPhase &= ~kHeldRow;
    if (stream.held.inBuffer) {
        stream.held.inBuffer = false;
    } else {
        decodeRow(stream);
        save.repeatCount = owed;
    }
    if (deliverRow(stream, rowStart) == Flow::Return) return Flow::Return;
    save.repeatCount = 0;
    return Flow::Continue;
}

} // namespace

uint32_t tellStream(const StreamContext &stream) {
    return stream.held.inBuffer ? stream.held.start : tellReader(stream.reader);
}

bool seekStream(StreamContext &stream, uint32_t target) {
    stream.held.inBuffer = false;
    return seekReader(stream.reader, stream.file, target);
}

void readRows(StreamContext &stream) {
    SaveData &save = stream.save;
    const uint32_t height = stream.image.header.height;
    if (save.rowsEmitted >= height || stream.image.rowBuffer == nullptr) return;
    // Counters put back without a seek no longer speak of the held row: the reader goes back to
    // where its data starts, the position the stream stands at.
    if (stream.held.inBuffer && !(save.rowPhase & kHeldRow)) seekStream(stream, stream.held.start);
    if ((save.rowPhase & kHeldRow) && resumeHeldRow(stream) == Flow::Return) return;
    while (save.rowsEmitted < height) {
        const uint32_t rowStart = tellReader(stream.reader);
        // Finishing this row turns the phase bit to 0: with 8 planes it is dropped.
        const bool dropped =
            (save.rowPhase & kPhaseBit) != 0 && save.skipAlternate != 0 && stream.image.alternates;
        if (dropped)
            skipRow(stream);
        else
            decodeRow(stream);
        save.rowPhase ^= kPhaseBit;
        if (!dropped && deliverRow(stream, rowStart) == Flow::Return) return;
        save.repeatCount = 0;
    }
}

} // namespace gemimg
