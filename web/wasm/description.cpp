/*
 * Builds the JSON text that describes a picture stream, or the probe of a file, as it stands at
 * the call. Both forms share the keys for state, message, file size, warnings, header and limits,
 * and the same helpers write the header and the limits; only a stream adds the picture, its PNG
 * form and its reduced size. Parts that are not known yet are left out, so a reader has to test
 * for their keys. Nothing is kept between calls.
 */
#include "description.h"

#include "json_writer.h"
#include "page_limits.h"

#include <gemimg/picture/pixel_shape.h>

#include <algorithm>

namespace gemimg::web {
namespace {

// The returned strings are part of the JSON, so a reader that compares them depends on their
// spelling. None of these name switches has a default, which lets a compiler warn when an
// enumerator is added without a name; a value outside the enumerators gives an empty string.
const char *stateName(StreamState state) {
    switch (state) {
    case StreamState::Empty:
        return "empty";
    case StreamState::Refused:
        return "refused";
    case StreamState::Failed:
        return "failed";
    case StreamState::Reading:
        return "reading";
    case StreamState::Done:
        return "done";
    case StreamState::DataRanOut:
        return "data-ran-out";
    }
    return "";
}

const char *verdictName(ProbeVerdict verdict) {
    switch (verdict) {
    case ProbeVerdict::Fits:
        return "fits";
    case ProbeVerdict::Refused:
        return "refused";
    case ProbeVerdict::TooLarge:
        return "too-large";
    }
    return "";
}

const char *pixelShapeName(picture::PixelShape shape) {
    switch (shape) {
    case picture::PixelShape::Square:
        return "square";
    case picture::PixelShape::Unknown:
        return "unknown";
    case picture::PixelShape::Stretched:
        return "stretched";
    case picture::PixelShape::Improbable:
        return "improbable";
    }
    return "";
}

const char *filePaletteStateName(picture::FilePaletteState state) {
    switch (state) {
    case picture::FilePaletteState::None:
        return "none";
    case picture::FilePaletteState::Found:
        return "found";
    case picture::FilePaletteState::Short:
        return "short";
    case picture::FilePaletteState::OtherModel:
        return "other-model";
    case picture::FilePaletteState::OtherMarker:
        return "other-marker";
    }
    return "";
}

const char *paletteSourceName(picture::PaletteSource source) {
    switch (source) {
    case picture::PaletteSource::None:
        return "none";
    case picture::PaletteSource::Module:
        return "module";
    case picture::PaletteSource::File:
        return "file";
    case picture::PaletteSource::Default:
        return "default";
    }
    return "";
}

void writeLimits(JsonWriter &json) {
    json.key("limits").beginObject();
    json.key("fileBytes").value(kMaxFileBytes);
    json.key("pixels").value(kMaxPixels);
    json.endObject();
}

void writeHeader(JsonWriter &json, const picture::HeaderWords &h,
                 const picture::FilePalette &palette) {
    json.key("header").beginObject();
    json.key("words").value(picture::headerWordsText(h));
    // The braces accept only conversions that cannot lose bits, so a field made wider than 32 bits
    // stops the build here instead of being cut short.
    json.key("version").value(uint32_t{h.version});
    json.key("headerLength").value(uint32_t{h.headerWords});
    json.key("planes").value(uint32_t{h.planes});
    json.key("patternLength").value(uint32_t{h.patternLength});
    json.key("pixelWidth").value(uint32_t{h.pixelWidth});
    json.key("pixelHeight").value(uint32_t{h.pixelHeight});
    json.key("pixelShape").value(pixelShapeName(picture::pixelShapeOf(h)));
    json.key("width").value(uint32_t{h.width});
    json.key("height").value(uint32_t{h.height});
    // Without a mode word the key itself is missing, rather than being written as 0 or null.
    if (h.modeWord) json.key("mode").value(uint32_t{*h.modeWord});
    // What the picture will be, as far as the header says, before the module has seen it.
    json.key("kind").value(h.planes == 1 ? "monochrome" : "colour");
    // Two views of one palette: the summary is text from the picture library, the state a fixed
    // name from the switch above.
    json.key("filePalette").value(picture::filePaletteSummary(palette));
    json.key("filePaletteState").value(filePaletteStateName(palette.state));
    json.endObject();
}

// The colours the picture's indexes can take: the whole palette, but for every plane of a file
// only its plane values (the indexes past them never arrive); none for RGB.
uint32_t colourCount(const picture::Picture &p) {
    // For a Palette8 picture with 256 palette entries and 16 coloured indexes, this gives 16 when
    // the source is Default or File, and 256 when it is Module.
    if (p.kind == picture::PictureKind::Rgb) return 0;
    const bool planeValues =
        p.kind == picture::PictureKind::Palette8 &&
        (p.source == picture::PaletteSource::Default || p.source == picture::PaletteSource::File);
    return static_cast<uint32_t>(planeValues ? p.colouredIndexes : p.palette.size());
}

// The palette's colours are not here but at gemimg_view_palette: the PLTE entries are its first
// paletteEntries.
void writePng(JsonWriter &json, const picture::PngForm &form) {
    json.key("png").beginObject();
    // Unlike the other enums described here, this one goes out as its number, not as a name.
    json.key("colourType").value(uint32_t{static_cast<uint8_t>(form.colourType)});
    json.key("bitDepth").value(uint32_t{form.bitDepth});
    json.key("rowBytes").value(uint64_t{form.rowBytes});
    json.key("paletteEntries").value(static_cast<uint64_t>(form.palette.size()));
    json.key("pixelsPerMetre").beginArray();
    // The array is either empty or holds X and then Y; X alone decides, 0 meaning that there is no
    // density to give.
    if (form.pixelsPerMetreX != 0) json.value(form.pixelsPerMetreX).value(form.pixelsPerMetreY);
    json.endArray();
    json.endObject();
}

// Needs a stream that has a session, which is dereferenced unchecked; describe() calls this only
// once the session has a picture. The values come from three places: the module's header (image
// type, bits per pixel), the picture `p`, and the session.
void writePicture(JsonWriter &json, const PictureStream &stream, const picture::Picture &p) {
    const picture::PictureSession &session = *stream.session();
    const ImageHeader &h = session.moduleHeader();
    json.key("picture").beginObject();
    json.key("format").value(session.formatName());
    json.key("imageType").value(picture::imageTypeName(h.imageType));
    // This is the kind the picture has, whereas the header object's "kind" is judged from the
    // number of planes alone, so the two need not agree.
    json.key("kind").value(picture::pictureKindText(p.kind));
    json.key("width").value(p.width);
    json.key("height").value(p.height);
    json.key("bitsPerPixel").value(h.bitsPerPixel);
    json.key("rowBytes").value(p.rowBytes);
    json.key("horizontalDpi").value(p.horizontalDpi);
    json.key("verticalDpi").value(p.verticalDpi);
    // The first key is the picture library's text for the source, the second the fixed name from
    // paletteSourceName().
    json.key("paletteSource").value(picture::paletteSourceText(p.source));
    json.key("paletteFrom").value(paletteSourceName(p.source));
    json.key("blackAndWhite").value(p.isBlackAndWhite());
    json.key("colourCount").value(colourCount(p));
    json.key("planesShown").value(session.planesShown());
    json.key("everyPlane").value(session.everyPlane());
    json.key("faithful").value(session.faithful());
    // The entries of the palette (gemimg_view_palette) and, of them, those with colours of
    // their own: for the 8-bit type only those the module gives, the rest being grey levels.
    json.key("paletteEntries").value(static_cast<uint64_t>(p.palette.size()));
    // Capped at the palette's size, so it never exceeds paletteEntries.
    json.key("colouredEntries")
        .value(static_cast<uint64_t>(std::min(p.palette.size(), p.colouredIndexes)));
    // The index where the grey levels begin, or 0 when there are none. With 256 entries and 16
    // coloured indexes it is 16; with 16 entries and 16 coloured indexes it is 0. Comparing
    // colouredEntries with paletteEntries tells whether grey levels follow.
    json.key("greyFrom")
        .value(uint32_t(p.colouredIndexes < p.palette.size() ? p.colouredIndexes : 0));
    if (stream.pngForm()) writePng(json, *stream.pngForm());
    json.endObject();
}

} // namespace

std::string describe(const PictureStream &stream) {
    JsonWriter json;
    json.beginObject();
    json.key("state").value(stateName(stream.state()));
    json.key("message").value(stream.message());
    json.key("fileSize").value(stream.fileSize());
    json.key("rowsRead").value(stream.rowsRead());
    json.key("dataEndRow").value(stream.dataEndRow());
    json.key("uncolouredPixels").value(stream.uncolouredPixels());
    // The array is opened before the session is looked for, so "warnings" is present, if empty,
    // even for a stream without a session.
    json.key("warnings").beginArray();
    if (const picture::PictureSession *session = stream.session())
        for (const std::string &warning : session->warnings())
            json.value(warning);
    json.endArray();
    if (const picture::PictureSession *session = stream.session()) {
        const picture::HeaderCheck &check = session->check();
        // The header and the picture are tested separately: a session whose check found a header
        // but which has no picture yet gives the header alone.
        if (check.header) writeHeader(json, *check.header, check.filePalette);
        if (session->picture()) writePicture(json, stream, *session->picture());
    }
    // Does not depend on the session here; the key appears as soon as the stream has a reduced
    // picture.
    if (stream.reduced()) {
        json.key("reduced").beginObject();
        json.key("width").value(stream.reduced()->width());
        json.key("height").value(stream.reduced()->height());
        json.endObject();
    }
    // Written whatever the state, so the limits can be read even from a stream that has no file or
    // has failed.
    writeLimits(json);
    json.endObject();
    return json.text();
}

std::string describe(const Probe &probe) {
    JsonWriter json;
    json.beginObject();
    // Shares its key with the stream's state but takes its names from the verdicts; "refused" is
    // the one name found in both sets.
    json.key("state").value(verdictName(probe.verdict));
    json.key("message").value(probe.message);
    json.key("fileSize").value(probe.check.fileSize);
    json.key("warnings").beginArray();
    for (const std::string &warning : probe.check.warnings)
        json.value(warning);
    json.endArray();
    // Depends on the check alone and not on the verdict, so a file that is refused or too large
    // still has its header described when one was read.
    if (probe.check.header) writeHeader(json, *probe.check.header, probe.check.filePalette);
    writeLimits(json);
    json.endObject();
    return json.text();
}

} // namespace gemimg::web
