// Opening a stream: the GEM raster header and the image description derived from it.
//
// The header is a run of big-endian words at the start of the file:
//   0 version (ignored)          4 pixel width in micrometres
//   1 header length in words     5 pixel height in micrometres
//   2 number of planes           6 scan-line width in pixels
//   3 pattern length in bytes    7 number of scan lines
//   8 mode word, only in 9-word headers: odd for 8-bit indexed, even for 24-bit colour
// Longer headers carry further words (palettes and the like) that the filter skips.
//
// Right after words 0 to 7 a host that installed the every-plane request is asked whether it
// wants every plane of a colour file whose default shows only some (a header other than 9 words,
// planes other than 1 and 4). Granted, 2, 3 and 5 to 8 planes are delivered as bytes of every
// plane and 15, 16, 24 and 32 planes, which such files store as chunky pixels, as red, green and
// blue bytes; other plane counts keep the default.
#include <cstring>

#include "gem/format_table.h"
#include "gem/stream.h"

namespace gemimg {
namespace {

constexpr uint16_t kExtendedHeaderWords = 9;
constexpr uint16_t kDefaultModeWord = 5;
constexpr uint32_t kMicrometresPerInch = 25400;
constexpr uint32_t kImageHeaderSize = sizeof(ImageHeader);

void putLittle32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void fillFormatInfo(void *formatInfo, const FormatEntry &format) {
    auto *out = static_cast<uint8_t *>(formatInfo);
    putLittle32(out, format.kind);
    putLittle32(out + 4, FormatInfoFlags);
    std::memcpy(out + 8, format.name, std::strlen(format.name) + 1);
}

// A pixel size of 0 gives no usable resolution; it is reported as 0.
uint32_t dotsPerInch(uint16_t micrometres) {
    return micrometres == 0 ? 0 : kMicrometresPerInch / micrometres;
}

struct ImageKind {
    uint32_t type;
    uint32_t bitsPerPixel;
};

ImageKind chooseKind(uint16_t planes, uint16_t headerWords, uint16_t modeWord) {
    if (planes == 1) return {TypeMono, 1};
    if (headerWords != kExtendedHeaderWords) return {TypePlanar16, 4};
    if (modeWord & 1) return {TypeIndexed8, 8};
    return {TypeRgb24, 24};
}

// A host may ask for every plane of the files whose default shows only some of them: colour
// files with other than 4 planes. The 9-word variants already show every plane they have.
bool mayAskForEveryPlane(uint16_t planes, uint16_t headerWords) {
    return headerWords != kExtendedHeaderWords && planes != 1 && planes != 4;
}

// How a scan line is coded and delivered. By default: one byte-path part, or four plane rows
// of 4-bit pixels. With every plane: one plane row of (width + 7) / 8 bytes per plane, or one
// part of chunky pixels for the plane counts that store them.
struct RowLayout {
    ImageKind kind;
    RowKind rowKind;
    ChunkyPixel chunkyPixel;
    uint16_t partsPerRow;
};

RowLayout defaultLayout(uint16_t planes, uint16_t headerWords, uint16_t modeWord) {
    const ImageKind kind = chooseKind(planes, headerWords, modeWord);
    if (kind.type == TypePlanar16)
        return {kind, RowKind::Planar16, ChunkyPixel::None, kPlanesPerRow};
    return {kind, RowKind::Bytes, ChunkyPixel::None, 1};
}

// The layout of every plane for the plane counts that have one; false for the others, which
// keep the default.
bool everyPlaneLayout(uint16_t planes, RowLayout &layout) {
    if (planes == 2 || planes == 3 || (planes >= 5 && planes <= kMostPlaneRows)) {
        layout = {{TypeIndexed8, 8}, RowKind::EveryPlane, ChunkyPixel::None, planes};
        return true;
    }
    const ChunkyPixel pixel = chunkyPixelFor(planes);
    if (pixel == ChunkyPixel::None) return false;
    layout = {{TypeRgb24, 24}, RowKind::Chunky, pixel, 1};
    return true;
}

// Bytes per row, plus one whenever the width is not a multiple of 8, whatever the pixel size.
// Formed in 32 bits: a 24-bit row can be longer than 16 bits count.
uint32_t rowBytesFor(uint32_t width, uint32_t bitsPerPixel) {
    return width * bitsPerPixel / 8 + (width % 8 != 0 ? 1 : 0);
}

// Room kept past each decoded part, beyond its last byte: for the longest item's pieces, which
// short items are written in, and for the plane merge's whole stretches.
constexpr uint32_t kPartRoom = 512;

uint32_t atLeastMinimum(uint32_t bytes) {
    return bytes > kMinimumRowCapacity ? bytes : kMinimumRowCapacity;
}

// The row buffer holds any row the header describes, so that every row handed to the host lies
// whole inside it; the pattern store after it holds a whole pattern of any length. A planar
// row's plane rows each hold the plane bytes of a whole row buffer. Rows of every plane keep a
// plane row per plane and one of zeros for the planes the file does not have, and the row
// buffer holds every pixel of the plane rows; chunky rows other than 24-bit ones are decoded
// into a part of their own, the others straight into the row buffer.
bool allocateRowBuffer(GemImage &image) {
    uint32_t capacity = atLeastMinimum(image.rowBytes);
    uint32_t planeRows = 0;
    uint32_t planeCapacity = 0;
    uint32_t chunkyCapacity = 0;
    switch (image.rowKind) {
    case RowKind::Bytes:
        break;
    case RowKind::Planar16:
        planeRows = kPlanesPerRow;
        planeCapacity = (capacity + 3) / 4;
        break;
    case RowKind::EveryPlane:
        capacity = atLeastMinimum(8 * image.partBytes);
        planeRows = image.partsPerRow + 1u;
        planeCapacity = image.partBytes + kPartRoom;
        break;
    case RowKind::Chunky:
        if (image.chunkyPixel == ChunkyPixel::Rgb888) {
            capacity = atLeastMinimum(image.partBytes);
        } else {
            capacity = atLeastMinimum(3 * (image.partBytes / chunkyPixelBytes(image.chunkyPixel)));
            chunkyCapacity = image.partBytes + kPartRoom;
        }
        break;
    }
    image.rowAllocation = platform::allocateBuffer(capacity + image.patternLength +
                                                   planeRows * planeCapacity + chunkyCapacity);
    if (image.rowAllocation.data == nullptr) return false;
    image.rowBuffer = static_cast<uint8_t *>(image.rowAllocation.data);
    image.rowCapacity = capacity;
    image.pattern = image.rowBuffer + capacity;
    uint8_t *const rest = image.pattern + image.patternLength;
    image.planeCapacity = planeCapacity;
    const bool merged = planeRows > 0;
    image.planeMerge = merged ? widestPlaneMerge() : PlaneMerge::Words;
    for (unsigned p = 0; p < kMostPlaneRows; ++p)
        image.planes[p] = nullptr;
    for (unsigned p = 0; p < planeRows && p < kMostPlaneRows; ++p)
        image.planes[p] = rest + p * planeCapacity;
    if (image.rowKind == RowKind::EveryPlane) {
        // The planes past the file's stand at zero, in the plane row kept for them.
        uint8_t *const zeros = rest + image.partsPerRow * planeCapacity;
        std::memset(zeros, 0, planeCapacity);
        for (unsigned p = image.partsPerRow; p < kMostPlaneRows; ++p)
            image.planes[p] = zeros;
    }
    image.chunkyCapacity = chunkyCapacity;
    image.chunky = chunkyCapacity > 0 ? rest + planeRows * planeCapacity : nullptr;
    return true;
}

// Bytes that finish one coded part of a scan line.
uint32_t partBytesOf(const GemImage &image, const RowLayout &layout) {
    const uint32_t width = image.header.width;
    const uint32_t planeRowBytes = (width + 7) / 8;
    switch (layout.rowKind) {
    case RowKind::Bytes:
        break;
    case RowKind::Planar16:
        // Each plane byte spreads over four output bytes, which finish the row.
        return (image.rowBytes + 3) / 4;
    case RowKind::EveryPlane:
        return planeRowBytes;
    case RowKind::Chunky:
        return chunkyPixelBytes(layout.chunkyPixel) * 8 * planeRowBytes;
    }
    return image.rowBytes;
}

} // namespace

int16_t openStream(StreamContext &stream, uint32_t fileId, void *formatInfo) {
    const FormatEntry *format = findFormat(fileId);
    if (format == nullptr) return VwNotHandled;
    if (formatInfo != nullptr) fillFormatInfo(formatInfo, *format);

    GemImage &image = stream.image;
    SaveData &save = stream.save;
    // Every stream starts afresh, also on a block that carried another file before.
    save.rowsEmitted = 0;
    save.repeatCount = 0;
    save.skipAlternate = 0;
    save.rowPhase = 0;
    resetReader(stream.reader);
    stream.held = {};
    closeStream(image);
    image.header.recordSize = kImageHeaderSize;
    image.header.secondCount = 1;

    auto word = [&] { return readWord(stream.reader, stream.file); };
    word(); // version
    image.headerWords = word();
    const uint16_t planes = word();
    image.patternLength = word();
    const uint16_t pixelWidth = word();
    const uint16_t pixelHeight = word();
    const uint16_t width = word();
    const uint16_t height = word();
    const bool everyPlaneAsked = mayAskForEveryPlane(planes, image.headerWords) &&
                                 askForEveryPlane(stream.host, planes, image.headerWords);
    image.modeWord = image.headerWords == kExtendedHeaderWords ? word() : kDefaultModeWord;

    RowLayout layout = defaultLayout(planes, image.headerWords, image.modeWord);
    const bool everyPlane = everyPlaneAsked && everyPlaneLayout(planes, layout);
    // By default 8-plane files show planes 1 to 4 only: every second finished row is dropped.
    // With every plane, every row is delivered and the saved record says so.
    if (planes == 8 && !everyPlane) save.skipAlternate = 1;
    image.alternates = !everyPlane;

    const ImageKind kind = layout.kind;
    ImageHeader &header = image.header;
    header.imageType = kind.type;
    header.width = width;
    header.height = height;
    header.secondWidth = width;
    header.bitsPerPixel = kind.bitsPerPixel;
    header.outputPlanes = 1;
    header.horizontalResolution = dotsPerInch(pixelWidth);
    header.verticalResolution = dotsPerInch(pixelHeight);
    image.rowBytes = rowBytesFor(width, kind.bitsPerPixel);
    image.rowKind = layout.rowKind;
    image.chunkyPixel = layout.chunkyPixel;
    image.partsPerRow = layout.partsPerRow;
    image.partBytes = partBytesOf(image, layout);

    // Image data follows the header, however long the header says it is.
    const uint32_t dataStart = 2u * image.headerWords;
    if (dataStart > tellReader(stream.reader)) seekReader(stream.reader, stream.file, dataStart);

    if (!allocateRowBuffer(image)) {
        closeStream(image);
        return VwNoMemory;
    }
    return VwOk;
}

void closeStream(GemImage &image) {
    if (image.rowBuffer == nullptr) return;
    platform::releaseBuffer(image.rowAllocation);
    image.rowAllocation = {};
    image.rowBuffer = nullptr;
    image.pattern = nullptr;
    image.rowCapacity = 0;
    for (uint8_t *&plane : image.planes)
        plane = nullptr;
    image.planeCapacity = 0;
    image.chunky = nullptr;
    image.chunkyCapacity = 0;
}

} // namespace gemimg
