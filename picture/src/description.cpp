/*
 * Builds the text description of an opened picture as labelled lines, all appended to one string
 * through a shared line writer that sets the layout. The facts come from three places: what the
 * module reported (image header, row bytes, colours), what the header check read from the file
 * itself, and the planned picture with the colours a conversion will use. Nothing is read or
 * decoded here, so the session must already have planned a picture; without one the result is
 * empty.
 */
#include <gemimg/picture/description.h>

#include <gemimg/picture/colour.h>
#include <gemimg/picture/file_palette.h>
#include <gemimg/picture/header_words.h>
#include <gemimg/picture/picture.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gemimg::picture {
namespace {

// One "  label  value" line of a file's description.
void line(std::string &out, const char *label, const std::string &value) {
    // The indent, a label padded to 14 characters and a space put the value at the 18th character.
    // The buffer takes labels of up to 20 characters before snprintf cuts them; an empty label
    // gives a continuation line under the value above.
    char start[24];
    std::snprintf(start, sizeof start, "  %-14s ", label);
    out += start + value + "\n";
}

// Colours four to a line, each after its index.
void listColours(std::string &out, const std::vector<Rgb> &colours) {
    // 16 colours make four lines and 2 make one; an empty list writes nothing.
    for (std::size_t i = 0; i < colours.size(); i += 4) {
        std::string row;
        for (std::size_t j = i; j < i + 4 && j < colours.size(); ++j) {
            char index[24];
            std::snprintf(index, sizeof index, "%3zu ", j);
            row.append(index).append(hexText(colours[j])).append("  ");
        }
        // Each colour ends in two spaces as a separator, so the last one's are trimmed here.
        row.erase(row.find_last_not_of(' ') + 1);
        line(out, "", row);
    }
}

void describeHeader(std::string &out, const HeaderWords &h, const FilePalette &palette) {
    // The mode word is named only where the header has one, so that the names match the numbers
    // printed before them.
    line(out, "header words",
         headerWordsText(h) +
             " (version, header length, planes, pattern "
             "length, pixel width, pixel height, width, height" +
             (h.modeWord ? ", mode" : "") + ")");
    std::string length = std::to_string(h.headerWords) + " words";
    // Only a header past 9 words has an extension, since a ninth word alone is the mode word. The
    // extension is counted after the 8 basic words: a header of 59 words has 51, which is two
    // marker words, the colour model and 16 entries of three words.
    if (h.headerWords > 9)
        length += std::string(", of which ") + std::to_string(h.headerWords - 8) +
                  (palette.state == FilePaletteState::OtherMarker ? " are an extension"
                                                                  : " are an XIMG extension") +
                  " (skipped)";
    line(out, "header length", length);
    line(out, "planes", std::to_string(h.planes));
    line(out, "pattern length", std::to_string(h.patternLength) + " bytes");
    line(out, "pixel size",
         std::to_string(h.pixelWidth) + " x " + std::to_string(h.pixelHeight) + " micrometres");
}

// These are the module's figures, not the file's, so they can differ from the header words listed
// further down, for example in bits per pixel.
void describeImage(std::string &out, const PictureSession &session) {
    const ImageHeader &h = session.moduleHeader();
    const std::vector<Rgb> &palette = session.moduleColours();
    line(out, "format", session.formatName());
    std::string type = imageTypeName(h.imageType);
    if (const auto kind = pictureKindOf(h.imageType))
        type += std::string(" (") + pictureKindText(*kind) + ")";
    line(out, "image type", type);
    line(out, "width", std::to_string(h.width) + " pixels");
    line(out, "height", std::to_string(h.height) + " rows");
    line(out, "bits per pixel", std::to_string(h.bitsPerPixel));
    const auto dpi = [](uint32_t v) { return v == 0 ? std::string("unknown") : std::to_string(v); };
    line(out, "resolution",
         dpi(h.horizontalResolution) + " x " + dpi(h.verticalResolution) + " dpi");
    line(out, "row bytes", std::to_string(session.rowBytes()));
    if (palette.empty()) {
        line(out, "palette", "none");
        return;
    }
    std::string note = std::to_string(palette.size()) + " colours from the module";
    // With every plane delivered, the plan replaces the module's colours, so the note points to
    // the list that counts. Otherwise an 8-bit picture with 16 module colours gets "16 to 255"
    // here, the indexes that planPicture fills with greys.
    if (session.everyPlane())
        note += "; gemimg colours every plane of the file itself (see colours)";
    else if (h.imageType == TypeIndexed8)
        note +=
            "; gemimg writes indexes " + std::to_string(palette.size()) + " to 255 as grey levels";
    line(out, "palette", note);
    listColours(out, palette);
}

// How many of the file's planes a conversion shows, and how.
void describePlanes(std::string &out, const PictureSession &session) {
    const HeaderCheck &check = session.check();
    if (!check.header) return;
    const uint32_t planes = check.header->planes;
    std::string text;
    // The order of the cases matters. Every-plane delivery overrides whatever the plane count
    // would mean, and a 9-word header has to be caught before the counts of 4 and 8, because its
    // mode word decides the depth.
    if (session.everyPlane()) {
        text = "all " + std::to_string(planes) +
               " (every plane, as the module delivers them when "
               "asked)";
    } else if (check.header->headerWords == 9 && planes != 1) {
        text = std::to_string(session.moduleHeader().bitsPerPixel) +
               " bits per pixel, as the mode word of its 9-word header says";
    } else if (planes == 1 || planes == 4) {
        text = std::to_string(planes) + (planes == 1 ? " (all of it)" : " (all of them)");
    } else if (planes == 8) {
        text = "4 of 8 (planes 1 to 4, the module's default delivery)";
    } else {
        text = "none faithfully: the module's default delivery makes each row of 4 plane rows "
               "whatever the count";
    }
    line(out, "planes shown", text);
}

// The file's own palette, entry by entry: the file's words (0 to 1000) and the colour they make.
void describeFilePalette(std::string &out, const FilePalette &palette) {
    const std::string summary = filePaletteSummary(palette);
    if (palette.entries.empty()) {
        line(out, "file palette", summary);
        return;
    }
    line(out, "file palette", summary + ": value, red green blue of 1000, colour");
    // The number printed is the file's own pixel value, which is the complement of the delivered
    // index used in the "colours" list. Words above 1000 are printed as they stand, though their
    // colour is capped: 1200 shows as 1200 with a level of 255.
    for (std::size_t v = 0; v < palette.entries.size(); ++v) {
        const FilePaletteEntry &e = palette.entries[v];
        char words[64];
        std::snprintf(words, sizeof words, "%3zu  %4u %4u %4u  ", v, e.red, e.green, e.blue);
        line(out, "", words + hexText(e.colour));
    }
}

// Which colours a conversion gives the picture, and how its indexes meet the file's values.
void describeConversionColours(std::string &out, const Picture &picture) {
    std::string text;
    switch (picture.source) {
    case PaletteSource::None:
        text = "the pixels' own (RGB)";
        break;
    case PaletteSource::Module:
        text = picture.kind == PictureKind::Mono ? "the module's: a delivered 1 is white, 0 black"
                                                 : "the module's palette";
        break;
    // Delivered indexes are complemented: with 16 coloured indexes, delivered 0 is the file's
    // value 15 and delivered 15 is value 0.
    case PaletteSource::File:
        text = "the file's own palette; delivered index n is the file's value " +
               std::to_string(picture.colouredIndexes - 1) + " - n:";
        break;
    case PaletteSource::Default:
        text = "the default colours of its planes (the file has no palette of its own to use); "
               "delivered index n is the file's value " +
               std::to_string(picture.colouredIndexes - 1) + " - n:";
        break;
    }
    line(out, "colours", text);
    // The module's palette has been listed by describeImage, and RGB pixels have none to list.
    if (picture.source != PaletteSource::File && picture.source != PaletteSource::Default) return;
    // An every-plane palette has 256 entries but only the first colouredIndexes stand for plane
    // values, 8 of them for 3 planes; the grey filler after them is left out.
    listColours(out, std::vector<Rgb>(picture.palette.begin(),
                                      picture.palette.begin() +
                                          static_cast<std::ptrdiff_t>(picture.colouredIndexes)));
}

} // namespace

// The file's palette comes just before the conversion's colours so that the two can be compared.
// Parts that need the file's header words are left out when the check could not read any.
std::string describePicture(const PictureSession &session) {
    if (!session.picture()) return {};
    const HeaderCheck &check = session.check();
    std::string out;
    describeImage(out, session);
    describePlanes(out, session);
    if (check.header) describeFilePalette(out, check.filePalette);
    describeConversionColours(out, *session.picture());
    if (check.header) describeHeader(out, *check.header, check.filePalette);
    line(out, "file size", std::to_string(check.fileSize) + " bytes");
    return out;
}

} // namespace gemimg::picture
