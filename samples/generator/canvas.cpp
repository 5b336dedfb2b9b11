/*
 * Draws shapes, strokes and letters into a row-major array of 32-bit values. The shapes come down
 * to set(), which drops points outside the canvas, so a shape may hang over an edge without its
 * own bounds checks. Discs are rings without a hole, and frames, strokes and letters are built
 * from filled rectangles. Later drawing replaces earlier values, so callers draw from back to
 * front. Only paint() writes the array directly, as its loops stay within the size.
 */
#include "canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

namespace gemimg::samples {
namespace {

using Glyph = std::array<const char *, 7>;

// Each glyph needs seven strings of five characters, because text() indexes them without checking
// their length. A new letter needs only an entry here.
const std::map<char, Glyph> &font() {
    static const std::map<char, Glyph> glyphs = {
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
        {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    };
    return glyphs;
}

} // namespace

Canvas::Canvas(uint32_t width, uint32_t height, uint32_t background)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * height, background) {}

void Canvas::set(int x, int y, uint32_t value) {
    // The bounds are cast to int so that a negative coordinate is compared as signed and rejected.
    if (x < 0 || y < 0 || x >= static_cast<int>(width_) || y >= static_cast<int>(height_)) return;
    pixels_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)] = value;
}

void Canvas::fillRect(int x, int y, int w, int h, uint32_t value) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            set(i, j, value);
}

void Canvas::frameRect(int x, int y, int w, int h, uint32_t value) {
    fillRect(x, y, w, 1, value);
    // The last row is y + h - 1: a frame at 0 with height 96 ends on row 95. Corners are painted
    // twice, with the same value.
    fillRect(x, y + h - 1, w, 1, value);
    fillRect(x, y, 1, h, value);
    fillRect(x + w - 1, y, 1, h, value);
}

void Canvas::fillDisc(int cx, int cy, int radius, uint32_t value) {
    // An inner radius of -1 turns the hole off; 0 would still leave out the centre pixel.
    fillRing(cx, cy, -1, radius, value);
}

void Canvas::fillRing(int cx, int cy, int inner, int outer, uint32_t value) {
    for (int y = cy - outer; y <= cy + outer; ++y)
        for (int x = cx - outer; x <= cx + outer; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // For whole numbers, d <= r * r + r is the same as a distance under r + 0.5, which
            // rounds the outline. With radius 3 the limit is 12, so offset (3, 1) with d = 10 is
            // in and (3, 2) with d = 13 is out. The inner test excludes exactly the disc of that
            // radius, so rings sharing a radius meet without gap or overlap.
            if (d <= outer * outer + outer && (inner < 0 || d > inner * inner + inner))
                set(x, y, value);
        }
}

void Canvas::fillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t value) {
    const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    // The sign of this doubled area gives the winding of the corners, so they may come in either
    // order. Pixels on an edge, where a term is 0, count as inside.
    const int area = edge(x0, y0, x1, y1, x2, y2);
    for (int y = std::min({y0, y1, y2}); y <= std::max({y0, y1, y2}); ++y)
        for (int x = std::min({x0, x1, x2}); x <= std::max({x0, x1, x2}); ++x) {
            const int a = edge(x0, y0, x1, y1, x, y);
            const int b = edge(x1, y1, x2, y2, x, y);
            const int c = edge(x2, y2, x0, y0, x, y);
            const bool inside =
                area >= 0 ? (a >= 0 && b >= 0 && c >= 0) : (a <= 0 && b <= 0 && c <= 0);
            if (inside) set(x, y, value);
        }
}

void Canvas::line(int x0, int y0, int x1, int y1, int thickness, uint32_t value) {
    // Stepping along the longer axis moves each coordinate by at most one pixel at a time, so the
    // stroke has no gaps. From (48, 56) to (64, 32) there are 24 steps, and step 12 lands on (56,
    // 44). Equal end points give 0 steps and one square, without dividing by zero.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int s = 0; s <= steps; ++s) {
        const int x = steps == 0 ? x0 : x0 + (x1 - x0) * s / steps;
        const int y = steps == 0 ? y0 : y0 + (y1 - y0) * s / steps;
        fillRect(x - thickness / 2, y - thickness / 2, thickness, thickness, value);
    }
}

void Canvas::text(int x, int y, const std::string &words, int scale, uint32_t value) {
    for (char letter : words) {
        const auto glyph = font().find(letter);
        // A character without a glyph draws nothing but still takes up its cell.
        if (glyph != font().end())
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph->second[static_cast<std::size_t>(row)][column] == '#')
                        fillRect(x + column * scale, y + row * scale, scale, scale, value);
        x += 6 * scale;
    }
}

void Canvas::paint(const std::function<uint32_t(uint32_t x, uint32_t y)> &paint) {
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x)
            pixels_[static_cast<std::size_t>(y) * width_ + x] = paint(x, y);
}

} // namespace gemimg::samples
