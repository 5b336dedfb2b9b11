#include "info_command.h"

#include "gem_file_check.h"
#include "module_reader.h"
#include "picture.h"

#include <cstdio>
#include <string>

namespace gemimg::tool {
namespace {

std::string hexColour(const Rgb &c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

// One "  label  value" line of a file's description.
void line(std::string &out, const char *label, const std::string &value) {
    char start[24];
    std::snprintf(start, sizeof start, "  %-14s ", label);
    out += start + value + "\n";
}

std::string headerWordsText(const GemHeaderWords &h) {
    std::string text;
    for (uint16_t word : {h.version, h.headerWords, h.planes, h.patternLength, h.pixelWidth,
                          h.pixelHeight, h.width, h.height})
        text += std::to_string(word) + " ";
    if (h.modeWord) text += std::to_string(*h.modeWord) + " ";
    text.pop_back();
    return text;
}

void describeHeader(std::string &out, const GemHeaderWords &h) {
    line(out, "header words",
         headerWordsText(h) +
             " (version, header length, planes, pattern "
             "length, pixel width, pixel height, width, height" +
             (h.modeWord ? ", mode" : "") + ")");
    std::string length = std::to_string(h.headerWords) + " words";
    if (h.headerWords > 9)
        length += std::string(", of which ") + std::to_string(h.headerWords - 8) +
                  (h.ximgPaletteEntries ? " are an XIMG extension" : " are an extension") +
                  " (skipped)";
    line(out, "header length", length);
    line(out, "planes", std::to_string(h.planes));
    line(out, "pattern length", std::to_string(h.patternLength) + " bytes");
    line(out, "pixel size",
         std::to_string(h.pixelWidth) + " x " + std::to_string(h.pixelHeight) + " micrometres");
}

void describeImage(std::string &out, const ModuleImage &image) {
    const ImageHeader &h = image.header;
    line(out, "format", image.formatName);
    std::string type = imageTypeName(h.imageType);
    if (h.imageType == TypeMono || h.imageType == TypePlanar16 || h.imageType == TypeIndexed8 ||
        h.imageType == TypeRgb24)
        type += std::string(" (") + pictureKindText(pictureKindOf(h.imageType)) + ")";
    line(out, "image type", type);
    line(out, "width", std::to_string(h.width) + " pixels");
    line(out, "height", std::to_string(h.height) + " rows");
    line(out, "bits per pixel", std::to_string(h.bitsPerPixel));
    const auto dpi = [](uint32_t v) { return v == 0 ? std::string("unknown") : std::to_string(v); };
    line(out, "resolution",
         dpi(h.horizontalResolution) + " x " + dpi(h.verticalResolution) + " dpi");
    line(out, "row bytes", std::to_string(image.rowBytes));
    if (image.palette.empty()) {
        line(out, "palette", "none");
        return;
    }
    std::string note = std::to_string(image.palette.size()) + " colours from the module";
    if (h.imageType == TypeIndexed8)
        note += "; gemimg writes indexes " + std::to_string(image.palette.size()) +
                " to 255 as grey levels";
    line(out, "palette", note);
    for (std::size_t i = 0; i < image.palette.size(); i += 4) {
        std::string row;
        for (std::size_t j = i; j < i + 4 && j < image.palette.size(); ++j) {
            char entry[24];
            std::snprintf(entry, sizeof entry, "%3zu %s  ", j, hexColour(image.palette[j]).c_str());
            row += entry;
        }
        row.erase(row.find_last_not_of(' ') + 1);
        line(out, "", row);
    }
}

// The description of one file, ready to print.
std::string describeFile(const host::Module &module, const std::string &file, bool force,
                         Console &console) {
    const GemFileCheck check = checkGemFile(file);
    if (!check.refusal.empty()) {
        if (!force)
            throw ToolError(ExitRefused, file + ": not a GEM raster image: " + check.refusal);
        console.warning(file + ": not a GEM raster image (" + check.refusal +
                        "); describing it anyway, as --force asks");
    }
    for (const std::string &warning : check.warnings)
        console.warning(file + ": " + warning);

    ModuleReader reader(module, file, check.fileSize);
    const ModuleImage &image = reader.open();
    std::string out = file + "\n";
    describeImage(out, image);
    if (check.header) describeHeader(out, *check.header);
    line(out, "file size", std::to_string(check.fileSize) + " bytes");
    return out;
}

} // namespace

ExitStatus describeFiles(const host::Module &module, const std::vector<std::string> &files,
                         bool force, Console &console) {
    ExitStatus worst = ExitOk;
    bool printed = false;
    for (const std::string &file : files) {
        try {
            const std::string description = describeFile(module, file, force, console);
            std::printf("%s%s", printed ? "\n" : "", description.c_str());
            std::fflush(stdout);
            printed = true;
        } catch (const ToolError &error) {
            console.error(error.what());
            if (error.status() > worst) worst = error.status();
        }
    }
    return worst;
}

} // namespace gemimg::tool
