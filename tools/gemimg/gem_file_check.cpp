#include "gem_file_check.h"

#include "tool_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace gemimg::tool {
namespace {

constexpr std::size_t kHeaderBytes = 16;
// Enough to see an XIMG extended header's marker and colour model.
constexpr std::size_t kLookBytes = 22;

uint16_t wordAt(const uint8_t *bytes, std::size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

GemHeaderWords headerWordsOf(const uint8_t *bytes, std::size_t count) {
    GemHeaderWords h;
    h.version = wordAt(bytes, 0);
    h.headerWords = wordAt(bytes, 1);
    h.planes = wordAt(bytes, 2);
    h.patternLength = wordAt(bytes, 3);
    h.pixelWidth = wordAt(bytes, 4);
    h.pixelHeight = wordAt(bytes, 5);
    h.width = wordAt(bytes, 6);
    h.height = wordAt(bytes, 7);
    if (h.headerWords == 9 && count >= 18) h.modeWord = wordAt(bytes, 8);
    const bool ximg = h.headerWords >= 11 && count >= kLookBytes && bytes[16] == 'X' &&
                      bytes[17] == 'I' && bytes[18] == 'M' && bytes[19] == 'G' &&
                      wordAt(bytes, 10) == 0;
    if (ximg) h.ximgPaletteEntries = (h.headerWords - 11u) / 3u;
    return h;
}

std::string refusalOf(const GemHeaderWords &h, uint64_t fileSize) {
    const std::string n = std::to_string(fileSize);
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
    if (2ull * h.headerWords > fileSize)
        return "its header of " + std::to_string(h.headerWords) + " words (" +
               std::to_string(2 * h.headerWords) + " bytes) is longer than the file (" + n +
               " bytes)";
    return {};
}

// The module decodes four plane rows into each picture row whatever the plane count, and keeps
// only every second finished row of an 8-plane file.
std::vector<std::string> warningsOf(const GemHeaderWords &h) {
    std::vector<std::string> warnings;
    const bool planarHeader = h.planes != 1 && h.headerWords != 9;
    if (!planarHeader) return warnings;
    const std::string planes = std::to_string(h.planes) + " planes: ";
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
    if (h.ximgPaletteEntries && *h.ximgPaletteEntries > 0 && (h.planes == 4 || h.planes == 8))
        warnings.push_back("the file's own palette (" + std::to_string(*h.ximgPaletteEntries) +
                           " colours in its XIMG header) is not used: the picture has the "
                           "module's fixed 16 colours");
    return warnings;
}

} // namespace

GemFileCheck checkGemBytes(const uint8_t *bytes, std::size_t count, uint64_t fileSize) {
    GemFileCheck check;
    check.fileSize = fileSize;
    if (count < kHeaderBytes) {
        check.refusal = "it is " + std::to_string(fileSize) + (fileSize == 1 ? " byte" : " bytes") +
                        " long (a GEM raster header takes 16)";
        return check;
    }
    check.header = headerWordsOf(bytes, count);
    check.refusal = refusalOf(*check.header, fileSize);
    if (check.refusal.empty()) check.warnings = warningsOf(*check.header);
    return check;
}

GemFileCheck checkGemFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ToolError(ExitTrouble,
                        "cannot read " + quotedPath(path) + ": " + systemReason(errno));
    struct stat info {};
    std::array<uint8_t, kLookBytes> bytes{};
    std::size_t got = 0;
    int failure = 0;
    if (::fstat(fd, &info) != 0) {
        failure = errno;
    } else if (S_ISDIR(info.st_mode)) {
        failure = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ToolError(ExitTrouble, "cannot read " + quotedPath(path) +
                                         ": not a regular file (the module "
                                         "reads a file by offset)");
    } else {
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (failure != 0)
        throw ToolError(ExitTrouble,
                        "cannot read " + quotedPath(path) + ": " + systemReason(failure));
    return checkGemBytes(bytes.data(), got, static_cast<uint64_t>(info.st_size));
}

} // namespace gemimg::tool
