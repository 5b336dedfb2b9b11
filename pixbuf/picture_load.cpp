#include "picture_load.h"

#include "filter_module.h"
#include "load_error.h"

#include <gemimg/picture/data_end.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <string>

namespace gemimg::pixbuf {
namespace {

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

// Collects the module's palette and writes each row where it belongs; pauses after every row, so
// that each read delivers one row and the loader can judge it before the next.
class PictureLoad::Listener final : public host::StreamListener {
  public:
    explicit Listener(PictureLoad &load) : load_(load) {}

    std::vector<picture::Rgb> colours;

    void onPaletteColor(uint32_t red, uint32_t green, uint32_t blue) override {
        colours.push_back(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    }
    void onRow(std::span<const uint8_t> row) override { load_.writeRow(row); }
    int32_t onNotify(int32_t kind) override { return kind == NotifyRowDone ? 1 : 0; }

  private:
    PictureLoad &load_;
};

PictureLoad::PictureLoad(const LoadCallbacks &callbacks)
    : callbacks_(callbacks), listener_(std::make_unique<Listener>(*this)) {}

PictureLoad::~PictureLoad() {
    stream_.reset(); // before the file it reads
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

void PictureLoad::add(std::span<const uint8_t> bytes) {
    file_.append(bytes);
    if (!begun_) {
        if (file_.size() < headerBytesNeeded()) return;
        begin();
    }
    decodeArrived();
}

void PictureLoad::finish() {
    file_.markComplete();
    if (!begun_) {
        begin();
    } else if (const picture::HeaderCheck check = checkHeader(); !check.refusal.empty()) {
        // Only now is the file's size known, which its header must fit in.
        throw LoadError(GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "not a GEM raster image: " + check.refusal);
    }
    decodeRest();
}

void PictureLoad::finishWith(std::span<const uint8_t> bytes) {
    file_.append(bytes);
    finish();
}

// The header words, and with an extended header as much of it as the file's palette may use.
std::size_t PictureLoad::headerBytesNeeded() const {
    const std::optional<picture::HeaderWords> words = picture::readHeaderWords(file_.bytes());
    if (!words) return picture::kHeaderBytes;
    const std::size_t headerBytes = 2u * words->headerWords;
    return std::clamp(headerBytes, picture::kHeaderBytes, picture::kHeaderLookBytes);
}

// Until the file is complete its size is not known, and a header longer than the file is only
// caught once it is.
picture::HeaderCheck PictureLoad::checkHeader() const {
    const std::span<const uint8_t> start =
        file_.bytes().first(std::min<uint64_t>(file_.size(), picture::kHeaderLookBytes));
    const uint64_t fileSize =
        file_.complete() ? file_.size() : std::numeric_limits<uint64_t>::max();
    return picture::checkHeader(start, fileSize);
}

void PictureLoad::begin() {
    picture::HeaderCheck check = checkHeader();
    if (!check.refusal.empty())
        throw LoadError(GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "not a GEM raster image: " + check.refusal);
    header_ = *check.header;
    filePalette_ = std::move(check.filePalette);
    begun_ = true;

    const uint64_t pixels = uint64_t{header_.width} * header_.height;
    if (pixels > kPixelLimit)
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "the picture is " + sizeText(header_.width, header_.height) +
                            " pixels, more than the loader's limit of " +
                            std::to_string(kPixelLimit) + " (2^28)");

    const FilterModule &filter = filterModule();
    if (filter.module == nullptr) throw LoadError(GDK_PIXBUF_ERROR_FAILED, filter.failure);
    host::StreamOptions options;
    options.recordCalls = false;
    options.recordRows = false;
    stream_ = std::make_unique<host::Stream>(*filter.module, file_, listener_.get(), options);
    openStream();

    picture::PictureSources sources;
    const ImageHeader &moduleHeader = *stream_->header();
    sources.header = &moduleHeader;
    sources.rowBytes = stream_->rowBytes();
    sources.moduleColours = listener_->colours;
    sources.fileHeader = &header_;
    sources.filePalette = &filePalette_;
    picture::PicturePlan plan = picture::planPicture(sources, picture::PalettePreference::File);
    if (!plan.picture) throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE, plan.error);
    picture_ = std::move(*plan.picture);
    pixels_.emplace(*picture_);
    createPixbuf();
}

void PictureLoad::createPixbuf() {
    const picture::Picture &picture = *picture_;
    if (picture.width == 0 || picture.height == 0 || picture.width > INT_MAX / 4 ||
        picture.height > INT_MAX || uint64_t{picture.width} * picture.height > kPixelLimit)
        throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "the filter module describes a picture of " +
                            sizeText(picture.width, picture.height) +
                            " pixels, which cannot be shown");
    int width = static_cast<int>(picture.width);
    int height = static_cast<int>(picture.height);
    if (callbacks_.size != nullptr) {
        callbacks_.size(&width, &height, callbacks_.data);
        // A caller that only wanted the size (gdk_pixbuf_get_file_info) asks for none.
        if (width == 0 || height == 0) return;
    }
    // Zero-filled memory, so that rows not decoded yet show black, and a large picture costs
    // only the pages its rows touch.
    const auto rowstride = static_cast<std::size_t>((picture.width * 3 + 3) & ~3u);
    auto *pixels = static_cast<guchar *>(g_try_malloc0_n(picture.height, rowstride));
    if (pixels == nullptr)
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "no memory for a picture of " + sizeText(picture.width, picture.height) +
                            " pixels");
    pixbuf_ = gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(picture.width),
        static_cast<int>(picture.height), static_cast<int>(rowstride),
        [](guchar *data, gpointer) { g_free(data); }, nullptr);
    if (picture.horizontalDpi != 0 && picture.verticalDpi != 0) {
        gdk_pixbuf_set_option(pixbuf_, "x-dpi", std::to_string(picture.horizontalDpi).c_str());
        gdk_pixbuf_set_option(pixbuf_, "y-dpi", std::to_string(picture.verticalDpi).c_str());
    }
    if (callbacks_.prepared != nullptr) callbacks_.prepared(pixbuf_, nullptr, callbacks_.data);
}

// Opens the stream afresh, so that every block is read again from what has arrived by now,
// and returns to the boundary after the last row shown.
void PictureLoad::openStream() {
    if (stream_->isOpen()) stream_->close();
    file_.clearStarved();
    listener_->colours.clear();
    const host::OpenResult opened = stream_->open(FileIdGemImg);
    if (opened.status == VwNoMemory)
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "the GEM filter module has no memory for this picture");
    if (opened.status != VwOk)
        throw LoadError(GDK_PIXBUF_ERROR_FAILED, "the GEM filter module refused the file (status " +
                                                     std::to_string(opened.status) + ")");
    stream_->section();
    if (!stream_->header())
        throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "the GEM filter module sent no image header");
    if (boundary_) stream_->restore(*boundary_);
    nextRow_ = rowsShown_;
}

void PictureLoad::decodeArrived() {
    if (pixbuf_ == nullptr || done_) return;
    if (file_.starved()) {
        if (file_.size() < retryAt_) return;
        openStream();
    }
    const uint32_t first = rowsShown_;
    while (!stream_->imageDone()) {
        const host::ReadResult read = stream_->read();
        file_.clearCalls(); // the file's log of calls is not needed; it would grow with the file
        if (file_.starved()) {
            // The row may hold bytes the module made up for those that have not arrived.
            clearRows(rowsShown_, nextRow_);
            // Trying again pays once the block the module stopped in is complete, and once at
            // least half as much has arrived again as this attempt decoded past the boundary,
            // so that the rows decoded twice cost no more than the file itself.
            const uint64_t from = boundary_ ? boundary_->position : 2u * header_.headerWords;
            const uint64_t tried = file_.size() > from ? file_.size() - from : 0;
            retryAt_ = std::max(file_.starvedUntil(), file_.size() + tried / 2);
            break;
        }
        if (read.rows == 0) break;
        rowsShown_ = nextRow_;
        boundary_ = stream_->save();
    }
    if (stream_->imageDone() && !file_.starved()) done_ = true;
    announce(first, rowsShown_);
}

// With the whole file here, the module's short read is the real end: rows decoded past it are
// made of the bytes the module makes up there, which the picture layer's watch of the position
// told after each row finds out.
void PictureLoad::decodeRest() {
    if (pixbuf_ == nullptr || done_) return;
    if (file_.starved()) openStream();
    const uint32_t first = rowsShown_;
    picture::DataEndWatch watch(file_.size());
    // The rows up to the boundary are the file's own.
    watch.startAfter(rowsShown_, stream_->save().position);
    while (!stream_->imageDone()) {
        const host::ReadResult read = stream_->read();
        file_.clearCalls();
        if (read.rows == 0 || watch.afterRow(nextRow_, stream_->save().position, lastRow_)) break;
    }
    const uint32_t ownRows = watch.firstRowPastData() ? watch.rowsOfTheFile() : nextRow_;
    clearRows(ownRows, nextRow_);
    rowsShown_ = ownRows;
    done_ = true;
    announce(first, rowsShown_);
    if (rowsShown_ < picture_->height)
        throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "the image data runs out in row " + std::to_string(rowsShown_ + 1) +
                            " of " + std::to_string(picture_->height) +
                            " (the file is truncated); the rows from there on are left black");
}

void PictureLoad::writeRow(std::span<const uint8_t> row) {
    // The row buffer holds it until the next row, which comes after the position is told.
    lastRow_ = row;
    if (pixbuf_ == nullptr || nextRow_ >= picture_->height || row.size() < picture_->rowBytes) {
        ++nextRow_;
        return;
    }
    guchar *target = gdk_pixbuf_get_pixels(pixbuf_) +
                     static_cast<std::size_t>(nextRow_) * gdk_pixbuf_get_rowstride(pixbuf_);
    pixels_->toRgb(row.data(), target);
    ++nextRow_;
}

void PictureLoad::clearRows(uint32_t first, uint32_t end) {
    end = std::min(end, picture_->height);
    if (first >= end) return;
    const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf_));
    std::memset(gdk_pixbuf_get_pixels(pixbuf_) + first * rowstride, 0, (end - first) * rowstride);
}

void PictureLoad::announce(uint32_t first, uint32_t end) {
    if (end > first && callbacks_.updated != nullptr)
        callbacks_.updated(pixbuf_, 0, static_cast<int>(first), static_cast<int>(picture_->width),
                           static_cast<int>(end - first), callbacks_.data);
}

} // namespace gemimg::pixbuf
