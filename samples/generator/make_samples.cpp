// Writes the bundled samples and their README into the folder given, after checking that each
// file decodes, by the writer's reference model, to the picture it was drawn as.
#include "sample_pictures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using gemimg::samples::Sample;
using gemimg::samples::SampleKind;

// The rows the module delivers for the sample's picture, built from its pixels.
gemimg::testsupport::Rows deliveredRows(const Sample &s) {
    // A row can be longer than its pixels need; starting from zeros lets the cases below OR their
    // bits in.
    const uint32_t rowBytes = gemimg::testsupport::rowBytesOf(s.image.header);
    gemimg::testsupport::Rows rows;
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (uint32_t x = 0; x < s.width; ++x) {
            switch (s.kind) {
            case SampleKind::Mono:
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (s.value(x, y) != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                break;
            case SampleKind::Palette4:
                // The even pixel takes the high half of the byte, so indexes 3 and 9 pack into
                // 0x39. An index above 15 would spill into its neighbour or be cut off.
                row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? s.value(x, y) << 4 : s.value(x, y));
                break;
            case SampleKind::Palette8:
                row[x] = s.value(x, y);
                break;
            case SampleKind::Rgb:
                for (uint32_t k = 0; k < 3; ++k)
                    row[3 * x + k] = s.value(x, y, k);
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Bytes past the width are whatever the file holds there; only the pixels are compared.
bool samePixels(const Sample &s, const gemimg::testsupport::Rows &expected,
                const gemimg::testsupport::Rows &decoded) {
    // Equal row counts are required first, since the loop indexes both sets by the same y.
    if (expected.size() != decoded.size()) return false;
    const uint32_t bits =
        gemimg::testsupport::bitsPerPixelOf(gemimg::testsupport::layoutOf(s.image.header));
    // Counting bits rather than bytes lets one loop serve every depth and stop inside a byte: 150
    // mono pixels end after 6 bits of the 19th byte.
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (uint32_t bit = 0; bit < s.width * bits; ++bit) {
            const auto at = [&](const std::vector<uint8_t> &row) {
                return (row[bit / 8] >> (7 - bit % 8)) & 1;
            };
            if (at(expected[y]) != at(decoded[y])) return false;
        }
    return true;
}

// Replaces an existing file but does not create folders. A failed open leaves the stream in a
// failed state, so the test after the write reports that too.
void writeFile(const std::string &path, const void *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

// Returns 2 for wrong arguments, 1 when a check or a write throws, and 0 on success.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gemimg_make_samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        const std::vector<Sample> samples = gemimg::samples::allSamples();
        for (const Sample &s : samples) {
            // The check comes before the write, so a sample that fails it is not written. Samples
            // written earlier in the loop stay in the folder, and the README, which comes last, is
            // left as it was.
            if (!samePixels(s, deliveredRows(s), gemimg::testsupport::expectedRows(s.image)))
                throw std::runtime_error(s.fileName + " does not decode to its picture");
            const std::vector<uint8_t> bytes = gemimg::samples::sampleFileBytes(s);
            writeFile(folder + "/" + s.fileName, bytes.data(), bytes.size());
            std::printf("%s: %zu bytes\n", s.fileName.c_str(), bytes.size());
        }
        const std::string readme = gemimg::samples::samplesReadme(samples);
        writeFile(folder + "/README.md", readme.data(), readme.size());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "gemimg_make_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
