// Writers of the output image: each takes the rows exactly as the module delivers them and
// writes the pixels inside the width, one row at a time.
#ifndef GEMIMG_TOOLS_IMAGE_WRITER_H
#define GEMIMG_TOOLS_IMAGE_WRITER_H

#include "output_format.h"

#include <gemimg/picture/picture.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace gemimg::tool {

class ImageWriter {
  public:
    virtual ~ImageWriter() = default;
    // One delivered row (the module's row length, which may hold a byte past the width).
    virtual void writeRow(std::span<const uint8_t> row) = 0;
    // After the last row.
    virtual void finish() = 0;
    // The size of the whole output in bytes when it is known before the rows are written (the
    // netpbm formats), else 0.
    virtual uint64_t fileSize() const { return 0; }
};

// Whether the format can hold the picture: PBM holds black and white only.
bool formatHolds(OutputFormat format, picture::PictureKind kind);
// Whether the format shows the picture's own colours: not so for PBM (and PNM, which chooses
// PBM) of a monochrome picture whose two colours are not white and black, which is then written
// in the module's black and white.
bool formatShowsColours(OutputFormat format, const picture::Picture &picture);

// zlib's level for the rows of a PNG when none is asked for: its own default, the balance of size
// and time that libpng's writers use too. Repeated rows go the fast way at any level above 0.
inline constexpr int kDefaultPngLevel = 6;

// A writer for the format onto out; `name` is how messages call the output (a quoted path or
// "standard output"). Write failures throw ToolError(ExitTrouble).
std::unique_ptr<ImageWriter> makeImageWriter(OutputFormat format, const picture::Picture &picture,
                                             std::FILE *out, const std::string &name,
                                             int pngLevel = kDefaultPngLevel);

// `level` is zlib's, 0 (stored) to 9 (smallest).
std::unique_ptr<ImageWriter> makePngWriter(const picture::Picture &picture, std::FILE *out,
                                           const std::string &name, int level);
std::unique_ptr<ImageWriter> makePnmWriter(OutputFormat format, const picture::Picture &picture,
                                           std::FILE *out, const std::string &name);

} // namespace gemimg::tool

#endif
