/*
 * Decodes image files into a ReadImage, with readImage choosing between libpng and the netpbm
 * parser by the leading bytes. Both ways expand each pixel to a three-byte colour, row after row,
 * which is the order at() relies on. PNG rows are read in their packed form first and split into
 * samples afterwards; netpbm data is parsed in memory by one cursor that passes through the header
 * and stops at the raster.
 */
#include "support/image_files.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace gemimg::tooltest {
namespace {

std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the rows of an opened PNG; kept apart so that libpng's error jump skips no destructor.
bool readPngRows(png_structp png, png_infop info, std::vector<std::vector<uint8_t>> &rows,
                 std::vector<png_bytep> &pointers) {
    // libpng reports an error by jumping back to this point, where setjmp then returns a non-zero
    // value. The vectors belong to the caller, so what they hold by then is still released
    // normally.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // No transformation is requested, so the rows stay packed: a 1-bit image 10 pixels wide has 2
    // bytes a row.
    rows.assign(height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    // Reads on past the pixels, so an error libpng meets in the chunks behind them fails the read
    // too.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

ReadImage readPng(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> pointers;
    const bool ok = readPngRows(png, info, rows, pointers);
    // Closed before the result is looked at, so success and failure share it; the queries below
    // need just the structures in memory.
    std::fclose(file);
    if (!ok) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng cannot read " + path);
    }

    ReadImage image;
    image.kind = "png";
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.pngColourType = png_get_color_type(png, info);
    image.pngBitDepth = png_get_bit_depth(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    // The entries belong to libpng, so they are copied before png_destroy_read_struct releases
    // them.
    if (png_get_PLTE(png, info, &entries, &count) != 0)
        for (int i = 0; i < count; ++i)
            image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    int unit = 0;
    // With an unknown unit the two numbers give just an aspect ratio, so pixelsPerMetre stays
    // empty.
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        image.pixelsPerMetre = std::array<uint32_t, 2>{xPerMetre, yPerMetre};
    png_destroy_read_struct(&png, &info, nullptr);

    const int depth = image.pngBitDepth;
    for (const auto &row : rows)
        for (uint32_t x = 0; x < image.width; ++x) {
            // Below 8 bits the leftmost sample sits in the highest bits. At depth 2, sample 5
            // starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
            const auto sample = [&](uint32_t index) -> uint8_t {
                if (depth == 8) return row[index];
                const uint32_t bit = index * static_cast<uint32_t>(depth);
                const int shift = 8 - depth - static_cast<int>(bit % 8);
                return static_cast<uint8_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
            };
            switch (image.pngColourType) {
            case PNG_COLOR_TYPE_PALETTE: {
                const uint8_t index = sample(x);
                image.indexes.push_back(index);
                // An index past the palette gets the colour {1, 2, 3} in place of a read out of
                // range, and indexes still shows the value itself.
                image.colours.push_back(index < image.palette.size() ? image.palette[index]
                                                                     : Colour{1, 2, 3});
                break;
            }
            case PNG_COLOR_TYPE_GRAY: {
                // Stretches the sample to 0..255: at depth 4 the divisor is 15, so 7 becomes 119
                // and 15 becomes 255.
                const auto grey = static_cast<uint8_t>(sample(x) * 255 / ((1 << depth) - 1));
                image.colours.push_back({grey, grey, grey});
                break;
            }
            case PNG_COLOR_TYPE_RGB:
                image.colours.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                // The offsets below take one byte for each sample, so 16-bit samples are refused.
                if (depth != 8) throw std::runtime_error("unexpected PNG bit depth in " + path);
                image.colours.push_back({row[2 * x], row[2 * x], row[2 * x]});
                image.alpha.push_back(row[2 * x + 1]);
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                if (depth != 8) throw std::runtime_error("unexpected PNG bit depth in " + path);
                image.colours.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2]});
                image.alpha.push_back(row[4 * x + 3]);
                break;
            default:
                throw std::runtime_error("unexpected PNG colour type in " + path);
            }
        }
    return image;
}

ReadImage readPnmBytes(const std::string &bytes) {
    std::size_t at = 0;
    // Skips white space and comments together; a comment runs up to its newline, which the next
    // round takes as space.
    const auto skipSpace = [&] {
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else if (std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            else
                break;
        }
    };
    // Stops at the white space behind the token without consuming it, which the single step before
    // the raster depends on. At the end of the input the token is empty.
    const auto token = [&] {
        skipSpace();
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    const auto number = [&] { return static_cast<uint32_t>(std::stoul(token())); };

    ReadImage image;
    image.kind = token();
    if (image.kind == "P7") {
        // Keys may come in any order. At the end of the input token() returns an empty key, which
        // falls through to the last branch and throws, so a header without ENDHDR cannot loop
        // forever.
        for (std::string key = token(); key != "ENDHDR"; key = token()) {
            if (key == "WIDTH")
                image.width = number();
            else if (key == "HEIGHT")
                image.height = number();
            else if (key == "DEPTH")
                image.depth = number();
            else if (key == "MAXVAL")
                image.maxval = number();
            else if (key == "TUPLTYPE")
                image.tupleType = token();
            else if (at >= bytes.size())
                throw std::runtime_error("PAM header without ENDHDR");
        }
    } else if (image.kind == "P4" || image.kind == "P5" || image.kind == "P6") {
        image.width = number();
        image.height = number();
        // A P4 header has no maximum value; asking for one would eat into the raster.
        image.maxval = image.kind == "P4" ? 1 : number();
        image.depth = image.kind == "P6" ? 3 : 1;
    } else {
        throw std::runtime_error("not a raw netpbm file: " + image.kind);
    }
    ++at; // the single white-space character before the raster

    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    const auto *raster = reinterpret_cast<const uint8_t *>(bytes.data()) + at;
    // A header that ends the input leaves the cursor one past the end; the minimum then makes this
    // 0, where a plain subtraction would wrap round.
    const std::size_t available = bytes.size() - std::min(at, bytes.size());
    if (image.kind == "P4") {
        // Each row is padded to whole bytes: at width 10 a row takes 2 bytes, and pixel 9 is bit 6
        // of the second.
        const std::size_t rowBytes = (image.width + 7) / 8;
        if (available != rowBytes * image.height) throw std::runtime_error("PBM raster size");
        image.pbmRaster.assign(raster, raster + available);
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                const bool black = (raster[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                const uint8_t v = black ? 0 : 255;
                image.colours.push_back({v, v, v});
            }
        return image;
    }
    // The size must match exactly, so trailing bytes are rejected as well as missing ones.
    if (available != pixels * image.depth) throw std::runtime_error("netpbm raster size");
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint8_t *p = raster + i * image.depth;
        // Scales by the file's own maximum, so with maxval 1 a sample of 1 becomes 255. At depth 2
        // just the first sample of each pixel is used, as grey.
        const auto scale = [&](uint8_t v) { return static_cast<uint8_t>(v * 255 / image.maxval); };
        if (image.depth == 3)
            image.colours.push_back({scale(p[0]), scale(p[1]), scale(p[2])});
        else
            image.colours.push_back({scale(p[0]), scale(p[0]), scale(p[0])});
    }
    return image;
}

ReadImage readPnm(const std::string &path) {
    return readPnmBytes(fileText(path));
}

ReadImage readImage(const std::string &path) {
    const std::string bytes = fileText(path);
    // Searching backwards from position 0 tests the prefix and nothing else. A PNG is then read
    // from the disk again, since readPng gives libpng a FILE.
    if (bytes.rfind("\x89PNG", 0) == 0) return readPng(path);
    return readPnmBytes(bytes);
}

} // namespace gemimg::tooltest
