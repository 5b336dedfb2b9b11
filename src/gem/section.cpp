// The section start: what the host learns before the first row.
#include "gem/stream.h"

namespace gemimg {
namespace {

struct Color {
    uint8_t red, green, blue;
};

// The palette of 8-bit indexed images: indexes 0 to 15 only.
constexpr Color kIndexedPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The palette of planar images. A pixel's bit k is the complement of its bit in plane k + 1, so a
// set bit 0, 1 or 2 takes away red, green or blue; bit 3 picks the bright half of the colours.
Color planarColor(unsigned index) {
    if (index == 0) return {0x00, 0x00, 0x00};
    if (index == 8) return {0xC0, 0xC0, 0xC0};
    if (index == 15) return {0xFF, 0xFF, 0xFF};
    const uint8_t on = index < 8 ? 0x80 : 0xFF;
    auto channel = [&](unsigned bit) -> uint8_t { return (index >> bit & 1) ? 0x00 : on; };
    return {channel(0), channel(1), channel(2)};
}

void sendPalette(const HostRoutines &host, Color (*colorOf)(unsigned)) {
    beginPalette(host);
    for (unsigned index = 0; index < 16; ++index) {
        const Color color = colorOf(index);
        sendPaletteColor(host, color.red, color.green, color.blue);
    }
    endPalette(host);
}

} // namespace

void sendSection(const GemImage &image, const HostRoutines &host) {
    startSection(host);
    sendImageHeader(host, image.header);
    if (image.header.imageType == TypeIndexed8)
        sendPalette(host, [](unsigned index) { return kIndexedPalette[index]; });
    else if (image.header.imageType == TypePlanar16)
        sendPalette(host, planarColor);
}

} // namespace gemimg
