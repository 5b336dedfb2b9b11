/*
 * Runs one image through a module and gathers what comes out in a DecodedImage, so that two runs
 * can be compared. decode hands a Collector to a Stream as its listener and then calls open,
 * section and readAll in that order. While those calls run, the module's output reaches the
 * Collector, which writes straight into the image. operator== decides whether two results agree,
 * and describeDifferences puts differing parts into words for a message.
 */
#include <gemimg/testhost/decode.h>
#include <gemimg/testhost/stream.h>

#include <cstring>
#include <sstream>

namespace gemimg::testhost {
namespace {

class Collector final : public StreamListener {
  public:
    Collector(DecodedImage &image, uint32_t pauseEvery) : image_(image), pauseEvery_(pauseEvery) {}

    void onImageHeader(const ImageHeader &header) override {
        image_.hasHeader = true;
        image_.header = header;
    }
    void onPaletteColor(uint32_t red, uint32_t green, uint32_t blue) override {
        image_.palette.push_back({red, green, blue});
    }
    void onRow(std::span<const uint8_t> row) override {
        image_.rows.emplace_back(row.begin(), row.end());
    }
    // Giving no answer here makes Stream::soEveryPlane fall back to the everyPlaneAnswer option,
    // or to 0 when that is not set.
    std::optional<int32_t> onEveryPlane(uint32_t planes, uint32_t headerWords) override {
        image_.everyPlaneRequests.push_back({planes, headerWords});
        return std::nullopt;
    }
    int32_t onNotify(int32_t kind) override {
        image_.notifyKinds.push_back(kind);
        // Testing for zero first keeps the modulo from dividing by zero and means no pauses. With
        // pauseEvery_ 4, a NotifyRowDone is answered with 1 when 4, 8 or 12 rows are stored.
        const bool pause = pauseEvery_ != 0 && image_.rows.size() % pauseEvery_ == 0;
        return kind == NotifyRowDone && pause ? 1 : 0;
    }

  private:
    DecodedImage &image_;
    uint32_t pauseEvery_;
};

// The whole name array counts, bytes after the terminator included. Stream::open fills the struct
// with kUnwrittenByte beforehand, so bytes the module leaves alone compare equal.
bool sameFormat(const FormatInfo &a, const FormatInfo &b) {
    return a.kind == b.kind && a.flags == b.flags &&
           std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// strnlen stops at the end of the array, so a name without a terminator is still read within
// bounds.
std::string nameOf(const FormatInfo &info) {
    return {info.name, strnlen(info.name, sizeof info.name)};
}

} // namespace

// readCalls is left out, so runs that pause at different rows can still be equal.
bool operator==(const DecodedImage &a, const DecodedImage &b) {
    return a.openStatus == b.openStatus && sameFormat(a.format, b.format) &&
           a.hasHeader == b.hasHeader && std::memcmp(&a.header, &b.header, sizeof a.header) == 0 &&
           a.palette == b.palette && a.rows == b.rows && a.notifyKinds == b.notifyKinds &&
           a.done == b.done && a.everyPlaneRequests == b.everyPlaneRequests;
}

std::string describeDifferences(const DecodedImage &a, const DecodedImage &b) {
    std::ostringstream out;
    if (a.openStatus != b.openStatus)
        out << "open status " << a.openStatus << " vs " << b.openStatus << "; ";
    if (!sameFormat(a.format, b.format))
        out << "format '" << nameOf(a.format) << "' vs '" << nameOf(b.format) << "'; ";
    if (a.hasHeader != b.hasHeader || std::memcmp(&a.header, &b.header, sizeof a.header) != 0)
        out << "image headers differ; ";
    if (a.palette != b.palette)
        out << "palettes differ (" << a.palette.size() << " vs " << b.palette.size()
            << " entries); ";
    if (a.rows.size() != b.rows.size())
        out << a.rows.size() << " vs " << b.rows.size() << " rows; ";
    // Only rows present on both sides are compared: with 5 and 3 rows, that is rows 0 to 2.
    for (std::size_t i = 0; i < a.rows.size() && i < b.rows.size(); ++i) {
        if (a.rows[i] != b.rows[i]) {
            out << "first differing row " << i << "; ";
            break;
        }
    }
    if (a.notifyKinds != b.notifyKinds) out << "notify sequences differ; ";
    if (a.done != b.done) out << "done " << a.done << " vs " << b.done << "; ";
    return out.str();
}

DecodedImage decode(const Module &module, HostFile *file, const DecodeOptions &options) {
    DecodedImage image;
    Collector collector(image, options.pauseEvery);
    StreamOptions streamOptions;
    streamOptions.recordCalls = false;
    streamOptions.everyPlaneAnswer = options.everyPlaneAnswer;
    Stream stream(module, file, &collector, streamOptions);

    const OpenResult opened = stream.open(options.fileId);
    image.openStatus = opened.status;
    image.format = opened.info;
    // section throws on a stream that is not open, so a failed open ends here with only the status
    // and format filled in.
    if (opened.status != VwOk) return image;
    stream.section();
    image.readCalls = stream.readAll();
    image.done = stream.imageDone();
    return image;
}

DecodedImage decodeAll(const Module &module, std::span<const uint8_t> bytes,
                       const DecodeOptions &options, const MemoryFileBehaviour &behaviour) {
    // The file outlives its use: decode destroys its Stream before it returns.
    MemoryFile file(bytes, behaviour);
    return decode(module, file.hostFile(), options);
}

} // namespace gemimg::testhost
