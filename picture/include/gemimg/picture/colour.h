// An 8-bit RGB colour, as every host shows it.
#ifndef GEMIMG_PICTURE_COLOUR_H
#define GEMIMG_PICTURE_COLOUR_H

#include <cstdint>
#include <string>

namespace gemimg::picture {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb &) const = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// The grey level of a colour by the usual luma weights (0.299, 0.587, 0.114), rounded.
inline uint8_t greyOf(const Rgb &c) {
    return static_cast<uint8_t>((299u * c.red + 587u * c.green + 114u * c.blue + 500u) / 1000u);
}

// "#rrggbb", spelt out by hand: formatted printing would bring the C library's stream writing
// into hosts that have none to spare (a .wasm file would import WASI's file routines for it).
inline std::string hexText(const Rgb &c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (const uint8_t level : {c.red, c.green, c.blue}) {
        text += kDigits[level >> 4];
        text += kDigits[level & 15];
    }
    return text;
}

} // namespace gemimg::picture

#endif
