/*
 * Builds a raster image and its encoded bytes from a kind and a seed, and predicts how much of it
 * a decode can deliver. randomFile draws the header, rows, repeats and a possible cut from one
 * random sequence, and keeps the image and encoder options beside the bytes. codedRowEnds encodes
 * again from those to find where each row's data stops, and rowsDeliveredBy turns a count of coded
 * rows into a count of output rows.
 */
#include "random_files.h"

#include <random>

namespace gemimg::properties {
namespace ts = testsupport;

const std::vector<FileKind> &fileKinds() {
    // The names become test name suffixes, so they must stay unique and alphanumeric.
    static const std::vector<FileKind> kinds{
        {"Mono", ts::Layout::Mono, 1},
        {"Planar4", ts::Layout::Planar16, 4},
        {"Planar8", ts::Layout::Planar16, 8},
        {"Indexed8Planes4", ts::Layout::Indexed8, 4},
        {"Indexed8Planes8", ts::Layout::Indexed8, 8},
        {"Rgb24", ts::Layout::Rgb24, 24},
        {"Rgb24Planes8", ts::Layout::Rgb24, 8},
    };
    return kinds;
}

RandomFile randomFile(const FileKind &kind, uint32_t seed, const Limits &limits) {
    // Layout and planes enter the seed so that kinds sharing a seed number draw different
    // sequences; the unsigned arithmetic wraps harmlessly.
    std::mt19937 random(seed * 2654435761u + static_cast<uint32_t>(kind.layout) * 97 + kind.planes);
    // Gives 0 to n - 1, and n must not be 0. Each call advances the shared sequence, so adding or
    // moving one changes the files that existing seeds stand for.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    static const uint16_t kEdgeWidths[] = {1, 7, 8, 9, 10, 16, 17};

    const bool widthZero = pick(30) == 0;
    // The edge widths are used whatever maxWidth is, so a width of up to 17 can come out under a
    // smaller limit.
    const uint16_t width = widthZero      ? 0
                           : pick(5) == 0 ? kEdgeWidths[pick(std::size(kEdgeWidths))]
                                          : static_cast<uint16_t>(1 + pick(limits.maxWidth));
    const auto height = static_cast<uint16_t>(pick(limits.maxHeight + 1u));

    RandomFile file;
    ts::GemHeader &header = file.image.header;
    header = ts::headerFor(kind.layout, width, height, kind.planes);
    header.patternLength = static_cast<uint16_t>(pick(8) == 0 ? 9 + pick(30) : pick(5));
    // Extended headers (10 words or more: a 9-word header carries the mode word) only where the
    // header length does not choose the image type.
    if ((kind.layout == ts::Layout::Mono || kind.layout == ts::Layout::Planar16) && pick(6) == 0) {
        // Two to seven filler words give a header of 10 to 15 words.
        header.fillerWords.resize(2 + pick(6));
        for (uint16_t &word : header.fillerWords)
            word = static_cast<uint16_t>(random());
        header.headerWords = static_cast<uint16_t>(8 + header.fillerWords.size());
    }

    // Enough coded rows for the height (twice as many with 8 planes, as every second is
    // dropped), sometimes a few more, sometimes fewer, so that the data stops short.
    const uint32_t perRow = kind.planes == 8 ? 2 : 1;
    // For example, height 10 with 8 planes gives 20 coded rows, or up to 23 with the extra ones.
    uint32_t coded = height * perRow + (pick(3) == 0 ? pick(4) : 0);
    if (pick(6) == 0) coded = pick(coded + 1);
    file.image.rows = ts::randomRows(header, coded, seed);

    std::string repeats = "none";
    if (width > 0) {
        switch (pick(3)) {
        case 1:
            file.image.rows = ts::withScanLineRuns(file.image.rows);
            repeats = "merged";
            break;
        case 2:
            for (ts::CodedRow &row : file.image.rows) {
                if (pick(4) != 0) continue;
                // Counts run from 0 to 5; rowsDeliveredBy takes 0 and 1 as a single row.
                row.repeat = static_cast<uint8_t>(pick(6));
                row.repeatAtPart = pick(static_cast<uint32_t>(row.parts.size()));
            }
            repeats = "random";
            break;
        default:
            break;
        }
    }

    file.options = {static_cast<ts::Strategy>(pick(4)), seed};
    file.bytes = ts::encodeFile(file.image, file.options);
    const std::size_t dataStart = ts::headerBytes(header).size();
    if (limits.mayCut && pick(4) == 0 && file.bytes.size() > dataStart) {
        // Cuts only within the data, leaving the header whole and losing at least one byte: with
        // 16 header bytes in a file of 50, the cut falls at 16 to 49.
        file.cutAt = dataStart + pick(static_cast<uint32_t>(file.bytes.size() - dataStart));
        file.bytes.resize(*file.cutAt);
    }

    // The coded row count here is the one before merging, so a "merged" file may hold fewer.
    file.description = std::string(kind.name) + " seed " + std::to_string(seed) + ": width " +
                       std::to_string(width) + ", height " + std::to_string(height) +
                       ", pattern length " + std::to_string(header.patternLength) + ", " +
                       std::to_string(coded) + " coded rows, repeats " + repeats + ", strategy " +
                       std::to_string(static_cast<int>(file.options.strategy)) + ", header words " +
                       std::to_string(header.headerWords) +
                       (file.cutAt ? ", cut at byte " + std::to_string(*file.cutAt) : "");
    return file;
}

std::vector<std::size_t> codedRowEnds(const RandomFile &file) {
    // The writer codes rows in order from one random sequence, so the data of the first k rows
    // is a prefix of the whole data.
    const std::size_t dataStart = ts::headerBytes(file.image.header).size();
    std::vector<std::size_t> ends;
    ts::GemImage prefix{file.image.header, {}};
    for (const ts::CodedRow &row : file.image.rows) {
        prefix.rows.push_back(row);
        // Encoded from the image, not read from file.bytes, so for a cut file the later ends can
        // lie beyond its last byte.
        ends.push_back(dataStart + ts::encodeData(prefix, file.options).size());
    }
    return ends;
}

uint32_t rowsDeliveredBy(const ts::GemImage &image, std::size_t codedRows) {
    const uint32_t height = image.header.height;
    bool delivered = false;
    uint32_t rows = 0;
    for (std::size_t i = 0; i < codedRows && i < image.rows.size() && rows < height; ++i) {
        // With 8 planes the first, third, fifth row and so on are delivered, and a dropped row's
        // repeat adds nothing: repeats 4, 2, 3 give 4 + 3 = 7 rows.
        delivered = !delivered;
        if (image.header.planes == 8 && !delivered) continue;
        const ts::CodedRow &row = image.rows[i];
        rows += row.repeat && *row.repeat > 1 ? *row.repeat : 1;
    }
    // The last repeat can overshoot: those 7 rows count as 5 when the height is 5.
    return rows < height ? rows : height;
}

} // namespace gemimg::properties
