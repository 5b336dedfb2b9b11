#include "description.h"

#include "json_writer.h"

namespace gemimg::web {
namespace {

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

void writeHeader(JsonWriter &json, const picture::HeaderWords &h,
                 const picture::FilePalette &palette) {
    json.key("header").beginObject();
    json.key("words").value(picture::headerWordsText(h));
    json.key("version").value(uint32_t{h.version});
    json.key("headerLength").value(uint32_t{h.headerWords});
    json.key("planes").value(uint32_t{h.planes});
    json.key("patternLength").value(uint32_t{h.patternLength});
    json.key("pixelWidth").value(uint32_t{h.pixelWidth});
    json.key("pixelHeight").value(uint32_t{h.pixelHeight});
    json.key("width").value(uint32_t{h.width});
    json.key("height").value(uint32_t{h.height});
    if (h.modeWord) json.key("mode").value(uint32_t{*h.modeWord});
    json.key("filePalette").value(picture::filePaletteSummary(palette));
    json.endObject();
}

void writePicture(JsonWriter &json, const picture::PictureSession &session,
                  const picture::Picture &p) {
    const ImageHeader &h = session.moduleHeader();
    json.key("picture").beginObject();
    json.key("format").value(session.formatName());
    json.key("imageType").value(picture::imageTypeName(h.imageType));
    json.key("kind").value(picture::pictureKindText(p.kind));
    json.key("width").value(p.width);
    json.key("height").value(p.height);
    json.key("bitsPerPixel").value(h.bitsPerPixel);
    json.key("rowBytes").value(p.rowBytes);
    json.key("horizontalDpi").value(p.horizontalDpi);
    json.key("verticalDpi").value(p.verticalDpi);
    json.key("paletteSource").value(picture::paletteSourceText(p.source));
    json.key("planesShown").value(session.planesShown());
    json.key("everyPlane").value(session.everyPlane());
    json.key("faithful").value(session.faithful());
    // The colours the indexes are shown in; for the 8-bit type only those the module gives,
    // the rest being grey levels.
    json.key("colours").beginArray();
    for (std::size_t i = 0; i < p.palette.size() && i < p.colouredIndexes; ++i)
        json.value(picture::hexText(p.palette[i]));
    json.endArray();
    json.key("greyFrom")
        .value(uint32_t(p.colouredIndexes < p.palette.size() ? p.colouredIndexes : 0));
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
    const picture::PictureSession &session = stream.session();
    json.key("warnings").beginArray();
    for (const std::string &warning : session.warnings())
        json.value(warning);
    json.endArray();
    const picture::HeaderCheck &check = session.check();
    if (check.header) writeHeader(json, *check.header, check.filePalette);
    if (session.picture()) writePicture(json, session, *session.picture());
    json.endObject();
    return json.text();
}

} // namespace gemimg::web
