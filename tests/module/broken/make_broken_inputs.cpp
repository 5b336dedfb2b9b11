// Writes the broken GEM raster files of this folder, each named for what is wrong with it.
//
//     gemimg_make_broken_inputs tests/module/broken
//
// The files are kept in the repository; rerun this after changing the list below.
#include "support/gem_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace ts = gemimg::testsupport;
using Bytes = std::vector<uint8_t>;

struct BrokenInput {
    const char *name;
    Bytes bytes;
};

ts::GemHeader mono(uint16_t width, uint16_t height) {
    return ts::headerFor(ts::Layout::Mono, width, height, 1);
}
// The plane count is a parameter so that the list can combine this layout with counts such as 0, 8
// and 24.
ts::GemHeader planar(uint16_t width, uint16_t height, uint16_t planes = 4) {
    return ts::headerFor(ts::Layout::Planar16, width, height, planes);
}
ts::GemHeader rgb(uint16_t width, uint16_t height) {
    return ts::headerFor(ts::Layout::Rgb24, width, height, 24);
}
ts::GemHeader indexed(uint16_t width, uint16_t height, uint16_t planes = 8) {
    return ts::headerFor(ts::Layout::Indexed8, width, height, planes);
}

// Works on its own copy of the header, so one header can serve several pattern lengths.
ts::GemHeader patterned(ts::GemHeader header, uint16_t patternLength) {
    header.patternLength = patternLength;
    return header;
}

// Nothing here compares the data with the header, which lets the list pair a header with too few
// or unsuitable bytes.
Bytes file(const ts::GemHeader &header, const Bytes &data) {
    Bytes out = ts::headerBytes(header);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// size must not exceed the present length: resize would then append zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// In runs-across-row-ends.img the unit writes runs of 3 and 5 bytes and a bit string of 7 against
// rows of 3 bytes, so its last two items pass the row end each time.
Bytes repeated(const Bytes &unit, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// A few rows of ordinary data for a header, the start of a file that then goes wrong.
Bytes someRows(const ts::GemHeader &header, uint32_t rows) {
    // rows need not equal the header's height. The eight-plane indexed file asks for 10 rows at
    // height 5, because every second finished row is dropped and the fifth delivered row is the
    // ninth finished.
    return ts::encodeData({header, ts::randomRows(header, rows, 7)}, {ts::Strategy::Mixed, 7});
}

std::vector<BrokenInput> brokenInputs() {
    ts::GemHeader zeroPixels = mono(16, 4);
    zeroPixels.pixelWidthMicrons = 0;
    zeroPixels.pixelHeightMicrons = 0;
    ts::GemHeader longHeader = mono(16, 4);
    // 65535 words announce a header of 131070 bytes, far more than the file holds. Its rows are
    // encoded below with an unchanged header of the same width and height.
    longHeader.headerWords = 0xFFFF;
    ts::GemHeader noHeaderWords = mono(16, 4);
    noHeaderWords.headerWords = 0;
    ts::GemHeader garbageWords = mono(16, 4);
    garbageWords.headerWords = 12;
    // The count of 12 is the usual 8 words plus these four, so data starts at byte 24. Taken as
    // data from byte 16, they would read as items: 00 00 FF 05 is a scan-line run of 5, and 80 FF
    // opens a bit string of 255 bytes.
    garbageWords.fillerWords = {0x0000, 0xFF05, 0x80FF, 0x00FF};
    ts::GemHeader extended24 = planar(16, 4, 24);
    // 8 words and the three fillers make 11, which puts the data at byte 22.
    extended24.headerWords = 11;
    extended24.fillerWords = {0x1234, 0x5678, 0x9ABC};

    // The test over this folder expects each file to be non-empty, to open, and to give exactly as
    // many rows as its header's height, so an input that must be refused does not belong here.
    // Names must differ, or a later entry overwrites an earlier one. The header cuts at 15 and 17
    // each stop one byte before the end of a 16-byte and an 18-byte header.
    return {
        // Header problems.
        {"truncated-header.img", cut(ts::headerBytes(mono(16, 3)), 15)},
        {"truncated-mode-word.img", cut(ts::headerBytes(rgb(16, 3)), 17)},
        {"header-only.img", ts::headerBytes(mono(16, 8))},
        {"header-words-0.img", file(noHeaderWords, someRows(noHeaderWords, 4))},
        {"header-words-12-of-garbage.img", file(garbageWords, someRows(garbageWords, 4))},
        {"header-words-65535.img", file(longHeader, someRows(mono(16, 4), 4))},
        {"zero-planes.img", file(planar(16, 4, 0), someRows(planar(16, 4, 0), 4))},
        {"planes-24-with-11-header-words.img", file(extended24, someRows(extended24, 4))},
        {"zero-width.img", file(mono(0, 5), {0x01, 0x00, 0x00, 0xFF, 0x02, 0x80, 0x00})},
        {"zero-width-planar.img", file(planar(0, 3), {0x01, 0x00, 0x00, 0xFF, 0x03, 0x81})},
        {"zero-height.img", file(mono(16, 0), {0x02, 0x82})},
        {"zero-pixel-size.img", file(zeroPixels, someRows(zeroPixels, 4))},
        {"height-65535.img", file(mono(8, 65535), {0x01, 0x81, 0x01})},
        {"huge-width-mono.img", file(mono(65535, 2), {0x80, 0x04, 1, 2, 3, 4})},
        {"huge-width-planar.img", file(planar(65535, 2), {0x80, 0x04, 1, 2, 3, 4})},
        {"huge-width-8-planes.img", file(planar(65535, 3, 8), {0x7F, 0x7F})},
        {"huge-width-24bit.img", file(rgb(65535, 2), {0x80, 0x04, 1, 2, 3, 4, 0x7F})},
        // Data problems.
        {"truncated-data.img", cut(file(mono(64, 6), someRows(mono(64, 6), 6)), 40)},
        {"truncated-planar-data.img", cut(file(planar(40, 5), someRows(planar(40, 5), 5)), 45)},
        {"truncated-eight-plane-indexed.img",
         cut(file(indexed(20, 5), someRows(indexed(20, 5), 10)), 50)},
        {"bit-string-past-the-end.img", file(mono(64, 3), {0x80, 0xFF, 0x12, 0x34})},
        {"runs-across-row-ends.img",
         file(mono(20, 6), repeated({0x83, 0x05, 0x80, 0x07, 1, 2, 3, 4, 5, 6, 7}, 4))},
        {"pattern-length-0.img",
         file(patterned(mono(16, 3), 0), {0x00, 0x09, 0x81, 0x00, 0x00, 0x02, 0x00, 0x07, 0x82})},
        {"pattern-length-65535.img", file(patterned(mono(16, 3), 65535), {0x00, 0xFF, 0x12, 0x34})},
        {"pattern-length-65535-planar.img",
         file(patterned(planar(16, 3), 65535), {0x00, 0xFF, 0x12, 0x34})},
        {"pattern-length-65535-24bit.img",
         file(patterned(rgb(300, 2), 65535), {0x80, 0x02, 1, 2, 0x00, 0x80, 0x55})},
        {"scan-line-run-255.img", file(mono(16, 5), {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x02, 1, 2})},
        {"scan-line-run-at-the-end.img", file(mono(16, 4), {0x82, 0x00, 0x00, 0xFF})},
        {"scan-line-run-without-marker.img",
         file(mono(16, 3), {0x00, 0x00, 0x12, 0x82, 0x00, 0x00, 0x00, 0x02})},
        {"scan-line-runs-only.img", file(mono(16, 4), repeated({0x00, 0x00, 0xFF, 0x07}, 300))},
        {"scan-line-runs-in-dropped-planes.img",
         file(planar(8, 6, 8),
              repeated({0x00, 0x00, 0xFF, 0x09, 0x81, 0x01, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x81},
                       3))},
        {"all-ff-data.img", file(indexed(40, 6, 4), Bytes(64, 0xFF))},
        {"all-00-data.img", file(planar(24, 4), Bytes(64, 0x00))},
    };
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    // Files of the same name are replaced, but nothing is deleted: after an entry is renamed or
    // removed, its old .img stays in the folder and is still tested until it is removed by hand.
    for (const BrokenInput &input : brokenInputs()) {
        const std::string path = std::string(argv[1]) + "/" + input.name;
        // Binary mode keeps bytes such as 0x0A from being translated on platforms that do so. The
        // folder must already exist, as ofstream does not create it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(input.bytes.data()),
                  static_cast<std::streamsize>(input.bytes.size()));
        // A failed open leaves the stream in a failed state too, so this check covers both open
        // and write. The first failure ends the run with status 1 and leaves the files written
        // before it in place.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
