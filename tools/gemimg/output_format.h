// The image file formats gemimg writes, and how it tells which one is wanted.
#ifndef GEMIMG_TOOLS_OUTPUT_FORMAT_H
#define GEMIMG_TOOLS_OUTPUT_FORMAT_H

#include <optional>
#include <string>

namespace gemimg::tool {

enum class OutputFormat {
    Png, // 1-bit grey, 4- or 8-bit palette, or 8-bit RGB, as the image type is
    Pbm, // black and white only
    Pgm, // grey levels
    Ppm, // RGB
    Pam, // BLACKANDWHITE or RGB tuples
    Pnm, // PBM for monochrome images, PPM for the others
};

// "png", "pbm", ... in any case; nothing for another name.
std::optional<OutputFormat> formatNamed(const std::string &name);
// From the extension of path (".png", ".PBM", ...); nothing when it names no format.
std::optional<OutputFormat> formatOfPath(const std::string &path);
// The lower-case name, which is also the extension gemimg gives files it names itself.
const char *formatName(OutputFormat format);

} // namespace gemimg::tool

#endif
