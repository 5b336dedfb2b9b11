#include "picture_load.h"

#include "load_error.h"

#include <gemimg/host/module_finder.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace gemimg::pixbuf {
namespace {

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The module every picture of the process is decoded by, installed apart from the loader.
const host::FoundModule &filterModule() {
    return host::processModule({host::HostKind::Plugin,
                                {GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST,
                                 GEMIMG_CONFIGURED_MODULE_FOLDER}});
}

} // namespace

PictureLoad::PictureLoad(const LoadCallbacks &callbacks) : callbacks_(callbacks) {}

PictureLoad::~PictureLoad() {
    session_.reset(); // before the input it reads
    // Drops only the load's own reference: a caller that took one, as loadFile() does, keeps the
    // picture.
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

void PictureLoad::add(std::span<const uint8_t> bytes) {
    // Once every row is shown, the rest of the file is not needed.
    if (done_) return;
    arriving_.append(bytes);
    if (!begun_) {
        if (arriving_.size() < picture::PictureSession::headerBytesNeeded(arriving_.start()))
            return;
        begin(arriving_);
    }
    decode();
}

void PictureLoad::finish() {
    arriving_.markComplete();
    if (!begun_) begin(arriving_);
    decode();
}

void PictureLoad::loadWhole(std::unique_ptr<picture::PictureInput> file) {
    whole_ = std::move(file);
    begin(*whole_);
    decode();
}

void PictureLoad::begin(picture::PictureInput &input) {
    begun_ = true;
    const host::FoundModule &filter = filterModule();
    if (filter.module == nullptr) {
        // A file that is not a GEM raster image says so wherever the module is.
        std::vector<uint8_t> start(std::min<uint64_t>(input.size(), picture::kHeaderLookBytes));
        start.resize(input.readAt(0, start.data(), static_cast<uint32_t>(start.size())));
        const picture::HeaderCheck check =
            picture::checkHeader(start, input.complete() ? input.size() : UINT64_MAX);
        if (!check.refusal.empty())
            throw LoadError(GDK_PIXBUF_ERROR_UNKNOWN_TYPE, picture::refusalMessage(check.refusal));
        throw LoadError(GDK_PIXBUF_ERROR_FAILED, filter.failure);
    }

    picture::SessionOptions options;
    options.watchEachRow = true;
    session_ = std::make_unique<picture::PictureSession>(filter.module->routines(), input, options);
    if (session_->open() != picture::SessionState::Reading) throwFailure();
    if (const auto &header = session_->check().header;
        header && uint64_t{header->width} * header->height > kPixelLimit)
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "the picture is " + sizeText(header->width, header->height) +
                            " pixels, more than the loader's limit of " +
                            std::to_string(kPixelLimit) + " (2^28)");
    if (!session_->faithful()) {
        // A mix of planes would be shown as noise, and thumbnailed as such.
        throw LoadError(GDK_PIXBUF_ERROR_UNKNOWN_TYPE, session_->unfaithfulReason());
    }
    pixels_.emplace(*session_->picture());
    createPixbuf();
}

// The session's message, with gdk-pixbuf's code for what went wrong.
void PictureLoad::throwFailure() const {
    const std::string &message = session_->message();
    switch (session_->error()) {
    case picture::SessionError::Refused:
        throw LoadError(GDK_PIXBUF_ERROR_UNKNOWN_TYPE, message);
    case picture::SessionError::Memory:
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, message);
    case picture::SessionError::ModuleRefused:
        throw LoadError(GDK_PIXBUF_ERROR_FAILED, message);
    default:
        throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE, message);
    }
}

void PictureLoad::createPixbuf() {
    const picture::Picture &picture = *session_->picture();
    // Checked again here, because these numbers come from the module and not from the header
    // check. The width bound keeps three bytes a pixel plus padding within an int, which is what
    // gdk-pixbuf takes as rowstride.
    if (picture.width == 0 || picture.height == 0 || picture.width > INT_MAX / 4 ||
        picture.height > INT_MAX || uint64_t{picture.width} * picture.height > kPixelLimit)
        throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                        "the filter module describes a picture of " +
                            sizeText(picture.width, picture.height) +
                            " pixels, which cannot be shown");
    int width = static_cast<int>(picture.width);
    int height = static_cast<int>(picture.height);
    // Only a zero in the answer counts. Any other size the callback sets is ignored, and the
    // pixbuf is made at the picture's own size. On zero pixbuf_ stays null, which makes decode()
    // do nothing.
    if (callbacks_.size != nullptr) {
        callbacks_.size(&width, &height, callbacks_.data);
        // A caller that only wanted the size (gdk_pixbuf_get_file_info) asks for none.
        if (width == 0 || height == 0) return;
    }
    // Zero-filled memory, so that rows not decoded yet show black, and a large picture costs
    // only the pages its rows touch.
    const auto rowstride = static_cast<std::size_t>((picture.width * 3 + 3) & ~3u);
    // The rowstride is three bytes a pixel rounded up to a multiple of 4: a width of 5 gives 15,
    // then 16. The try variant returns null when memory is short, where g_malloc0_n would end the
    // application.
    auto *pixels = static_cast<guchar *>(g_try_malloc0_n(picture.height, rowstride));
    if (pixels == nullptr)
        throw LoadError(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "no memory for a picture of " + sizeText(picture.width, picture.height) +
                            " pixels");
    // The pixbuf takes over the memory and frees it through the function given here when its last
    // reference goes.
    pixbuf_ = gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(picture.width),
        static_cast<int>(picture.height), static_cast<int>(rowstride),
        [](guchar *data, gpointer) { g_free(data); }, nullptr);
    // Set before the prepared callback, so that the options are there when the caller first sees
    // the pixbuf.
    if (picture.horizontalDpi != 0 && picture.verticalDpi != 0) {
        gdk_pixbuf_set_option(pixbuf_, "x-dpi", std::to_string(picture.horizontalDpi).c_str());
        gdk_pixbuf_set_option(pixbuf_, "y-dpi", std::to_string(picture.verticalDpi).c_str());
    }
    if (callbacks_.prepared != nullptr) callbacks_.prepared(pixbuf_, nullptr, callbacks_.data);
}

// Shows the rows read now. Once the file is complete the session reads to its end, and a cut
// file's rows decoded past its data are cleared again: they hold what the module makes of the
// missing bytes.
void PictureLoad::decode() {
    if (pixbuf_ == nullptr || done_) {
        // Nothing is decoded (the size was all that was asked for), or nothing more.
        done_ = true;
        arriving_.keepOnly(0, UINT64_MAX);
        return;
    }
    const uint32_t first = rowsShown_;
    session_->read(*this);
    const picture::PictureSession::BytesStillNeeded needed = session_->bytesStillNeeded();
    arriving_.keepOnly(needed.head, needed.from);
    const picture::SessionState state = session_->state();
    if (state == picture::SessionState::Reading) {
        rowsShown_ = session_->rowsOfTheFile();
        announce(first, rowsShown_);
        return;
    }
    done_ = true;
    if (state == picture::SessionState::Done) {
        rowsShown_ = session_->rowsRead();
        announce(first, rowsShown_);
        return;
    }
    const uint32_t height = session_->picture()->height;
    rowsShown_ = std::min(session_->rowsOfTheFile(), height);
    clearRows(rowsShown_, session_->rowsRead());
    announce(first, rowsShown_);
    if (state != picture::SessionState::DataRanOut) throwFailure();
    throw LoadError(GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    session_->message() + "; the rows from there on are left black");
}

// Writes straight into the pixbuf, so a row decoded again simply replaces its earlier pixels. A
// row outside the picture or shorter than rowBytes is passed over, as converting it would go out
// of bounds.
bool PictureLoad::row(uint32_t index, std::span<const uint8_t> delivered) {
    const picture::Picture &picture = *session_->picture();
    if (pixbuf_ == nullptr || index >= picture.height || delivered.size() < picture.rowBytes)
        return true;
    guchar *target = gdk_pixbuf_get_pixels(pixbuf_) +
                     static_cast<std::size_t>(index) * gdk_pixbuf_get_rowstride(pixbuf_);
    pixels_->toRgb(delivered.data(), target);
    return true;
}

// Blanks rows from first up to but not including end; an empty range is left alone.
void PictureLoad::clearRows(uint32_t first, uint32_t end) {
    end = std::min(end, session_->picture()->height);
    if (first >= end) return;
    const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf_));
    std::memset(gdk_pixbuf_get_pixels(pixbuf_) + first * rowstride, 0, (end - first) * rowstride);
}

// Reports a full-width band: rows 10 up to 25 become y 10 and height 15. Nothing is called when no
// row was added.
void PictureLoad::announce(uint32_t first, uint32_t end) {
    if (end > first && callbacks_.updated != nullptr)
        callbacks_.updated(pixbuf_, 0, static_cast<int>(first),
                           static_cast<int>(session_->picture()->width),
                           static_cast<int>(end - first), callbacks_.data);
}

} // namespace gemimg::pixbuf
