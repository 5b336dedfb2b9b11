/*
 * Converts one GEM file into one image file, row by row: FileSession opens and checks the input,
 * makeImageWriter supplies the encoder and OutputFile takes the bytes. Refusals and the format
 * check come before the output is opened, and commit comes only after the last row and finish, so
 * an exception on the way leaves the output uncommitted. Warnings about the picture's data come
 * last, because they need the rows read.
 */
#include "convert_command.h"

#include "file_session.h"
#include "image_writer.h"
#include "output_file.h"

#include <gemimg/picture/row_pixels.h>

#include <algorithm>
#include <memory>

namespace gemimg::tool {
namespace {

// What the rows decoded from missing bytes show: the module delivers them as 0, which a file's
// own palette may colour otherwise than black.
std::string missingDataColour(const picture::Picture &picture) {
    const picture::Rgb colour = picture.palette.empty() ? picture::kBlack : picture.palette[0];
    return colour == picture::kBlack ? "black" : "colour " + picture::hexText(colour);
}

} // namespace

picture::SessionOptions sessionOptions(const ConvertRequest &request) {
    picture::SessionOptions options;
    options.palette = request.palette;
    options.planes = request.planes;
    options.force = request.force;
    return options;
}

void convertFile(const host::Module &module, const ConvertRequest &request, Console &console,
                 const ProgressHandler &progress) {
    const std::string &input = request.input;
    FileSession file(module, input, sessionOptions(request), console, "converting");
    const picture::Picture &picture = file.picture();
    // Catches files that --force lets past the header check, which itself refuses a width or
    // height of 0.
    if (picture.width == 0 || picture.height == 0)
        throw ToolError(ExitRefused, input + ": the image is " + std::to_string(picture.width) +
                                         " x " + std::to_string(picture.height) +
                                         " pixels: there is nothing to write");
    if (!formatHolds(request.format, picture.kind))
        throw ToolError(ExitTrouble, "cannot write " + quotedPath(request.output) +
                                         ": PBM holds black and white only, and " +
                                         quotedPath(input) + " is " +
                                         picture::pictureKindText(picture.kind) +
                                         " (write PNG, PGM, PPM, PAM or PNM)");
    if (!formatShowsColours(request.format, picture))
        console.warning(input + ": its own palette colours the picture in two colours other "
                                "than white and black; PBM holds black and white only, so it is "
                                "written in the module's white and black (--format ppm or PNG "
                                "keep the colours)");

    OutputFile output(request.output, input);
    const std::unique_ptr<ImageWriter> writer =
        makeImageWriter(request.format, picture, output.stream(), output.name(), request.pngLevel);
    output.reserve(writer->fileSize());
    const picture::RowPixels pixels(picture);
    uint64_t uncoloured = 0;
    uint32_t rows = 0;
    // An exception from the writer does not cross the module: the session's sink holds it and
    // stops the reading, then readRows throws it again, so finish and commit are skipped.
    const uint32_t dataEndRow = file.readRows([&](std::span<const uint8_t> row) {
        writer->writeRow(row);
        uncoloured += pixels.uncolouredPixels(row.data());
        // Counted before the report, so the last row gives 1: row 50 of 200 gives 0.25.
        ++rows;
        if (progress) progress(static_cast<double>(rows) / picture.height);
    });
    writer->finish();
    output.commit();

    // Plane values are delivered complemented, so missing bytes read as set bits arrive as 0: with
    // 4 planes, 15 becomes 0, the entry missingDataColour looks up.
    if (dataEndRow != 0)
        console.warning(input + ": " + file.session().message() + "; the picture is " +
                        missingDataColour(picture) +
                        " from there on (the module reads missing bytes as set bits)");
    // With 16 coloured indexes, a pixel of index 200 counts here and is written as grey 200.
    if (uncoloured > 0)
        console.warning(input + ": " + std::to_string(uncoloured) + " pixels have colour indexes " +
                        std::to_string(picture.colouredIndexes) +
                        " to 255, which the module gives no colour; they are written as grey "
                        "levels (index i as grey i of 255)");
}

} // namespace gemimg::tool
