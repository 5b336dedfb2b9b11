/*
 * Decides from a file's first bytes and its size whether it can be a GEM raster image, and what
 * its plane count will cost the picture. The header words are read first, then the file palette,
 * then the refusal tests; warnings are made only for a header that passes.
 */
#include <gemimg/picture/gem_header.h>

namespace gemimg::picture {
namespace {

// Returns the reason of the first test that fails, or an empty string, which callers take as
// acceptance.
std::string refusalOf(const HeaderWords &h, uint64_t fileSize) {
    if (h.version > 255)
        return "its version word is " + std::to_string(h.version) +
               " (GEM raster files carry a small number, 1 in real files)";
    if (h.headerWords < 8)
        return "its header length is " + std::to_string(h.headerWords) +
               " words (a GEM raster header has at least 8)";
    if (h.planes == 0 || h.planes > 32)
        return "it has " + std::to_string(h.planes) + " planes (a GEM raster image has 1 to 32)";
    if (h.width == 0) return "its width is 0 pixels";
    if (h.height == 0) return "its height is 0 rows";
    // The header length counts 16-bit words, so 59 words need a file of at least 118 bytes.
    if (2ull * h.headerWords > fileSize)
        return "its header of " + std::to_string(h.headerWords) + " words (" +
               std::to_string(2 * h.headerWords) + " bytes) is longer than the file (" +
               std::to_string(fileSize) + " bytes)";
    return {};
}

// The module decodes four plane rows into each picture row whatever the plane count, and keeps
// only every second finished row of an 8-plane file.
std::vector<std::string> warningsOf(const HeaderWords &h) {
    std::vector<std::string> warnings;
    // A single plane has nothing to mix, and a 9-word header gives its depth in the mode word, so
    // neither gets a warning.
    const bool planarHeader = h.planes != 1 && h.headerWords != 9;
    if (!planarHeader) return warnings;
    const std::string planes = std::to_string(h.planes) + " planes: ";
    // 8 has to be tested before the wider "more than 4". A count of 4 matches no branch, as four
    // plane rows are then exactly one scan line; with 2 planes a picture row swallows two scan
    // lines.
    if (h.planes == 8) {
        warnings.push_back(planes + "the picture shows planes 1 to 4 only, as 16 colours; "
                                    "planes 5 to 8 are dropped");
    } else if (h.planes > 4) {
        warnings.push_back(planes +
                           "the module decodes 4 planes to a row whatever the count, so "
                           "each picture row is the next 4 plane rows of the file: the "
                           "picture lacks the image's colours and shows only the first "
                           "4/" +
                           std::to_string(h.planes) + " of its scan lines, as bands of 16 colours");
    } else if (h.planes < 4) {
        warnings.push_back(planes + "the module decodes 4 planes to a row whatever the count, so "
                                    "each picture row mixes the planes of more than one scan "
                                    "line: the picture lacks the image's colours and shape");
    }
    return warnings;
}

} // namespace

HeaderCheck checkHeader(std::span<const uint8_t> start, uint64_t fileSize) {
    HeaderCheck check;
    check.fileSize = fileSize;
    check.header = readHeaderWords(start);
    if (!check.header) {
        check.refusal = "it is " + std::to_string(fileSize) + (fileSize == 1 ? " byte" : " bytes") +
                        " long (a GEM raster header takes 16)";
        return check;
    }
    // Read before the refusal is known, so a refused file that a host forces through still has its
    // palette result.
    check.filePalette = readFilePalette(*check.header, start);
    check.refusal = refusalOf(*check.header, fileSize);
    if (check.refusal.empty()) check.warnings = warningsOf(*check.header);
    return check;
}

} // namespace gemimg::picture
