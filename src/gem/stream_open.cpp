// Opening a stream: the GEM raster header and the image description derived from it.
//
// The header is a run of big-endian words at the start of the file:
//   0 version (ignored)          4 pixel width in micrometres
//   1 header length in words     5 pixel height in micrometres
//   2 number of planes           6 scan-line width in pixels
//   3 pattern length in bytes    7 number of scan lines
//   8 mode word, only in 9-word headers: odd for 8-bit indexed, even for 24-bit colour
// Longer headers carry further words (palettes and the like) that the filter skips.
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

// Bytes per row, plus one whenever the width is not a multiple of 8, whatever the pixel size.
// Formed in 32 bits: a 24-bit row can be longer than 16 bits count.
uint32_t rowBytesFor(uint32_t width, uint32_t bitsPerPixel) {
    return width * bitsPerPixel / 8 + (width % 8 != 0 ? 1 : 0);
}

// The row buffer holds any row the header describes, so that every row handed to the host lies
// whole inside it; the pattern store after it holds a whole pattern of any length. A planar
// row's plane rows each hold the plane bytes of a whole row buffer.
bool allocateRowBuffer(GemImage &image) {
    const uint32_t capacity =
        image.rowBytes > kMinimumRowCapacity ? image.rowBytes : kMinimumRowCapacity;
    const bool planar = image.header.imageType == TypePlanar16;
    const uint32_t planeCapacity = planar ? (capacity + 3) / 4 : 0;
    image.rowAllocation =
        platform::allocateBuffer(capacity + image.patternLength + kPlanesPerRow * planeCapacity);
    if (image.rowAllocation.data == nullptr) return false;
    image.rowBuffer = static_cast<uint8_t *>(image.rowAllocation.data);
    image.rowCapacity = capacity;
    image.pattern = image.rowBuffer + capacity;
    image.planeCapacity = planeCapacity;
    image.planeMerge = planar ? widestPlaneMerge() : PlaneMerge::Words;
    for (unsigned p = 0; p < kPlanesPerRow; ++p)
        image.planes[p] =
            planar ? image.pattern + image.patternLength + p * planeCapacity : nullptr;
    return true;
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
    image.modeWord = image.headerWords == kExtendedHeaderWords ? word() : kDefaultModeWord;

    // In 8-plane files only planes 1 to 4 are shown: every second finished row is dropped.
    if (planes == 8) save.skipAlternate = 1;

    const ImageKind kind = chooseKind(planes, image.headerWords, image.modeWord);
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
}

} // namespace gemimg
