#include "convert_command.h"

#include "gem_file_check.h"
#include "image_writer.h"
#include "module_reader.h"
#include "output_file.h"
#include "picture.h"

#include <algorithm>
#include <memory>

namespace gemimg::tool {
namespace {

Picture pictureOf(const ModuleImage &image) {
    Picture picture;
    picture.kind = pictureKindOf(image.header.imageType);
    picture.width = image.header.width;
    picture.height = image.header.height;
    picture.horizontalDpi = image.header.horizontalResolution;
    picture.verticalDpi = image.header.verticalResolution;
    picture.palette = writtenPalette(picture.kind, image.palette);
    return picture;
}

// Counts the pixels of an 8-bit image whose index the module gives no colour.
class UncolouredIndexes {
  public:
    UncolouredIndexes(const Picture &picture, std::size_t moduleColours)
        : picture_(picture), moduleColours_(moduleColours) {}

    void look(std::span<const uint8_t> row) {
        if (picture_.kind != PictureKind::Palette8) return;
        for (uint32_t x = 0; x < picture_.width; ++x)
            if (row[x] >= moduleColours_) ++count_;
    }
    uint64_t count() const { return count_; }
    std::size_t moduleColours() const { return moduleColours_; }

  private:
    const Picture &picture_;
    std::size_t moduleColours_;
    uint64_t count_ = 0;
};

} // namespace

void convertFile(const host::Module &module, const ConvertRequest &request, Console &console,
                 const ProgressHandler &progress) {
    const std::string &input = request.input;
    const GemFileCheck check = checkGemFile(input);
    if (!check.refusal.empty()) {
        if (!request.force)
            throw ToolError(ExitRefused, input + ": not a GEM raster image: " + check.refusal);
        console.warning(input + ": not a GEM raster image (" + check.refusal +
                        "); converting it anyway, as --force asks");
    }
    for (const std::string &warning : check.warnings)
        console.warning(input + ": " + warning);

    ModuleReader reader(module, input, check.fileSize);
    const ModuleImage &image = reader.open();
    const Picture picture = pictureOf(image);
    if (picture.width == 0 || picture.height == 0)
        throw ToolError(ExitRefused, input + ": the image is " + std::to_string(picture.width) +
                                         " x " + std::to_string(picture.height) +
                                         " pixels: there is nothing to write");
    if (!formatHolds(request.format, picture.kind))
        throw ToolError(ExitTrouble,
                        "cannot write " + quotedPath(request.output) +
                            ": PBM holds black and white only, and " + quotedPath(input) + " is " +
                            pictureKindText(picture.kind) + " (write PNG, PGM, PPM, PAM or PNM)");

    OutputFile output(request.output);
    const std::unique_ptr<ImageWriter> writer =
        makeImageWriter(request.format, picture, output.stream(), output.name());
    output.reserve(writer->fileSize());
    UncolouredIndexes uncoloured(picture, std::min<std::size_t>(image.palette.size(), 256));
    uint32_t rows = 0;
    const RowsReport report = reader.readRows([&](std::span<const uint8_t> row) {
        writer->writeRow(row);
        uncoloured.look(row);
        ++rows;
        if (progress) progress(static_cast<double>(rows) / picture.height);
    });
    writer->finish();
    output.commit();

    if (report.dataRanOutInRow)
        console.warning(input + ": the image data runs out in row " +
                        std::to_string(*report.dataRanOutInRow) + " of " +
                        std::to_string(picture.height) +
                        "; the picture is black from there on (the module reads missing bytes "
                        "as set bits)");
    if (uncoloured.count() > 0)
        console.warning(input + ": " + std::to_string(uncoloured.count()) +
                        " pixels have colour indexes " +
                        std::to_string(uncoloured.moduleColours()) +
                        " to 255, which the module gives no colour; they are written as grey "
                        "levels (index i as grey i of 255)");
}

} // namespace gemimg::tool
