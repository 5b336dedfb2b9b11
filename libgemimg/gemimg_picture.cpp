// The C library's pictures: a picture session over a file or a copy of bytes in memory, with
// the rows of each read converted into the caller's buffer. Nothing is thrown across the C
// interface: a failure becomes the picture's state and message.
#include <gemimg/gemimg.h>
#include <gemimg/host/disk_input.h>
#include <gemimg/host/module_finder.h>
#include <gemimg/picture/description.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#ifndef GEMIMG_VERSION
#define GEMIMG_VERSION ""
#endif

namespace pic = gemimg::picture;

namespace {

// Beside this library in a build tree, in gemimg/ beside it once installed, and in the
// configured prefix's module folder.
const gemimg::host::FoundModule &filterModule() {
    return gemimg::host::processModule({gemimg::host::HostKind::BesideTheModule,
                                        {GEMIMG_MODULE_FILE_NAME, GEMIMG_MODULE_FOLDER_FROM_HOST,
                                         GEMIMG_CONFIGURED_MODULE_FOLDER}});
}

pic::SessionOptions sessionOptions(const GemimgOptions *options) {
    pic::SessionOptions session;
    if (options == nullptr) return session;
    // Fields past what the caller's struct holds keep their defaults.
    const auto has = [&](std::size_t end) { return options->size >= end; };
    if (has(offsetof(GemimgOptions, module_palette) + sizeof(int32_t)) && options->module_palette)
        session.palette = pic::PalettePreference::Module;
    if (has(offsetof(GemimgOptions, module_planes) + sizeof(int32_t)) && options->module_planes)
        session.planes = pic::PlanePreference::Module;
    if (has(offsetof(GemimgOptions, force) + sizeof(int32_t))) session.force = options->force != 0;
    if (has(offsetof(GemimgOptions, watch_each_row) + sizeof(int32_t)))
        session.watchEachRow = options->watch_each_row != 0;
    return session;
}

// The caller's reader as a picture input. A read that comes short is a failure, worded so that
// the picture's message says how far it got.
class ReaderInput final : public pic::PictureInput {
  public:
    ReaderInput(GemimgReadAt readAt, void *context, uint64_t size)
        : readAt_(readAt), context_(context), size_(size) {}
    uint64_t size() const override { return size_; }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override {
        if (offset >= size_) return 0;
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - offset));
        const auto got = static_cast<uint32_t>(std::min<size_t>(
            readAt_ != nullptr ? readAt_(context_, offset, buffer, wanted) : 0, wanted));
        if (got < wanted)
            failure_ = "the reader gave " + std::to_string(got) + " of " + std::to_string(wanted) +
                       " bytes";
        return got;
    }
    std::string failure() const override { return failure_; }

  private:
    GemimgReadAt readAt_;
    void *context_;
    uint64_t size_;
    std::string failure_;
};

} // namespace

struct GemimgPicture final : private pic::RowSink {
    std::vector<uint8_t> bytes; // a copy of the bytes of gemimg_open_memory
    std::unique_ptr<pic::PictureInput> input;
    std::unique_ptr<pic::PictureSession> session;
    std::optional<pic::RowPixels> pixels;
    // Where the picture stands when there is no session: no module, an unreadable file.
    int32_t state = GEMIMG_STATE_EMPTY;
    std::string message;
    std::optional<pic::HeaderCheck> check;
    std::string description; // of gemimg_describe

    // The rows of the current read.
    uint8_t *out = nullptr;
    std::size_t stride = 0;
    int32_t form = GEMIMG_PIXELS_RGB;
    uint32_t firstRow = 0;
    uint32_t slots = 0;

    void open(const GemimgOptions *options) {
        const gemimg::host::FoundModule &found = filterModule();
        if (found.module == nullptr) {
            // A file that is no GEM raster image says so, module or not.
            std::vector<uint8_t> start(std::min<uint64_t>(input->size(), pic::kHeaderLookBytes));
            start.resize(input->readAt(0, start.data(), static_cast<uint32_t>(start.size())));
            check = pic::checkHeader(start, input->size());
            const bool refused = !check->refusal.empty() && (options == nullptr || !options->force);
            state = refused ? GEMIMG_STATE_REFUSED : GEMIMG_STATE_FAILED;
            message = refused ? pic::refusalMessage(check->refusal) : found.failure;
            return;
        }
        session = std::make_unique<pic::PictureSession>(found.module->routines(), *input,
                                                        sessionOptions(options));
        if (session->open() == pic::SessionState::Reading) pixels.emplace(*session->picture());
    }

    const pic::HeaderCheck *headerCheck() const {
        if (session) return &session->check();
        return check ? &*check : nullptr;
    }

    bool row(uint32_t index, std::span<const uint8_t> delivered) override {
        const uint32_t slot = index - firstRow;
        if (slot >= slots) return false;
        uint8_t *target = out + slot * stride;
        const bool rgb = session->picture()->kind == pic::PictureKind::Rgb;
        switch (rgb && (form == GEMIMG_PIXELS_INDEXES || form == GEMIMG_PIXELS_PACKED)
                    ? GEMIMG_PIXELS_RGB
                    : form) {
        case GEMIMG_PIXELS_INDEXES:
            pixels->toIndexes(delivered.data(), target);
            break;
        case GEMIMG_PIXELS_GREY:
            pixels->toGrey(delivered.data(), target);
            break;
        case GEMIMG_PIXELS_RGBA:
            pixels->toRgba(delivered.data(), target);
            break;
        case GEMIMG_PIXELS_PACKED:
            pixels->toPacked(delivered.data(), target);
            break;
        default:
            pixels->toRgb(delivered.data(), target);
            break;
        }
        return true;
    }

    uint32_t read(uint32_t maxRows, int32_t readForm, void *target, std::size_t rowStride) {
        out = static_cast<uint8_t *>(target);
        stride = rowStride;
        form = readForm;
        firstRow = session->rowsRead();
        slots = maxRows;
        return session->read(*this, maxRows);
    }
};

namespace {

GemimgPicture *opened(std::unique_ptr<GemimgPicture> picture, const GemimgOptions *options) {
    try {
        picture->open(options);
    } catch (const std::bad_alloc &) {
        picture->session.reset();
        picture->state = GEMIMG_STATE_FAILED;
        picture->message = "there is not enough memory for the picture";
    }
    return picture.release();
}

} // namespace

extern "C" {

GemimgPicture *gemimg_open_file(const char *path, const GemimgOptions *options) {
    try {
        auto picture = std::make_unique<GemimgPicture>();
        std::string reason;
        picture->input = gemimg::host::DiskInput::open(path != nullptr ? path : "", reason);
        if (!picture->input) {
            picture->state = GEMIMG_STATE_FAILED;
            picture->message = std::string("cannot read '") + (path ? path : "") + "': " + reason;
            return picture.release();
        }
        return opened(std::move(picture), options);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

GemimgPicture *gemimg_open_memory(const void *bytes, size_t size, const GemimgOptions *options) {
    try {
        auto picture = std::make_unique<GemimgPicture>();
        const auto *first = static_cast<const uint8_t *>(bytes);
        if (first != nullptr) picture->bytes.assign(first, first + size);
        picture->input = std::make_unique<pic::BytesInput>(picture->bytes);
        return opened(std::move(picture), options);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

GemimgPicture *gemimg_open_reader(GemimgReadAt read_at, void *context, uint64_t size,
                                  const GemimgOptions *options) {
    try {
        auto picture = std::make_unique<GemimgPicture>();
        picture->input = std::make_unique<ReaderInput>(read_at, context, size);
        return opened(std::move(picture), options);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void gemimg_close(GemimgPicture *picture) {
    delete picture;
}

int32_t gemimg_state(const GemimgPicture *picture) {
    if (picture == nullptr) return GEMIMG_STATE_EMPTY;
    return picture->session ? static_cast<int32_t>(picture->session->state()) : picture->state;
}

const char *gemimg_message(const GemimgPicture *picture) {
    if (picture == nullptr) return "";
    return picture->session ? picture->session->message().c_str() : picture->message.c_str();
}

int32_t gemimg_facts(const GemimgPicture *picture, GemimgFacts *facts) {
    if (facts == nullptr) return 0;
    *facts = GemimgFacts{};
    if (picture == nullptr) return 0;
    if (const pic::HeaderCheck *check = picture->headerCheck()) {
        facts->file_size = check->fileSize;
        if (const auto &h = check->header) {
            facts->version = h->version;
            facts->header_words = h->headerWords;
            facts->planes = h->planes;
            facts->pattern_length = h->patternLength;
            facts->pixel_width = h->pixelWidth;
            facts->pixel_height = h->pixelHeight;
        }
    }
    if (!picture->session || !picture->session->picture()) return 0;
    const pic::PictureSession &session = *picture->session;
    const pic::Picture &p = *session.picture();
    facts->width = p.width;
    facts->height = p.height;
    switch (p.kind) {
    case pic::PictureKind::Mono:
        facts->kind = GEMIMG_KIND_MONO;
        facts->bits_per_pixel = 1;
        break;
    case pic::PictureKind::Palette4:
        facts->kind = GEMIMG_KIND_PALETTE4;
        facts->bits_per_pixel = 4;
        break;
    case pic::PictureKind::Palette8:
        facts->kind = GEMIMG_KIND_PALETTE8;
        facts->bits_per_pixel = 8;
        break;
    case pic::PictureKind::Rgb:
        facts->kind = GEMIMG_KIND_RGB;
        facts->bits_per_pixel = 24;
        break;
    }
    facts->horizontal_dpi = p.horizontalDpi;
    facts->vertical_dpi = p.verticalDpi;
    facts->palette_entries = static_cast<uint32_t>(p.palette.size());
    facts->coloured_entries = static_cast<uint32_t>(std::min(p.colouredIndexes, p.palette.size()));
    facts->palette_source = static_cast<uint32_t>(p.source);
    facts->planes_shown = session.planesShown();
    facts->every_plane = session.everyPlane() ? 1 : 0;
    facts->faithful = session.faithful() ? 1 : 0;
    return 1;
}

uint32_t gemimg_palette(const GemimgPicture *picture, uint8_t *rgb, uint32_t entries) {
    if (picture == nullptr || !picture->session || !picture->session->picture()) return 0;
    const std::vector<pic::Rgb> &palette = picture->session->picture()->palette;
    for (uint32_t i = 0; rgb != nullptr && i < entries && i < palette.size(); ++i) {
        rgb[3 * i] = palette[i].red;
        rgb[3 * i + 1] = palette[i].green;
        rgb[3 * i + 2] = palette[i].blue;
    }
    return static_cast<uint32_t>(palette.size());
}

const char *gemimg_describe(GemimgPicture *picture) {
    if (picture == nullptr || !picture->session) return "";
    try {
        picture->description = pic::describePicture(*picture->session);
    } catch (const std::bad_alloc &) {
        picture->description.clear();
    }
    return picture->description.c_str();
}

uint32_t gemimg_warning_count(const GemimgPicture *picture) {
    if (picture == nullptr || !picture->session) return 0;
    return static_cast<uint32_t>(picture->session->warnings().size());
}

const char *gemimg_warning(const GemimgPicture *picture, uint32_t index) {
    if (index >= gemimg_warning_count(picture)) return "";
    return picture->session->warnings()[index].c_str();
}

size_t gemimg_row_bytes(const GemimgPicture *picture, int32_t form) {
    if (picture == nullptr || !picture->session || !picture->session->picture()) return 0;
    const pic::Picture &p = *picture->session->picture();
    const std::size_t width = p.width;
    const bool rgb = p.kind == pic::PictureKind::Rgb;
    switch (form) {
    case GEMIMG_PIXELS_INDEXES:
        return rgb ? 3 * width : width;
    case GEMIMG_PIXELS_GREY:
        return width;
    case GEMIMG_PIXELS_RGB:
        return 3 * width;
    case GEMIMG_PIXELS_RGBA:
        return 4 * width;
    case GEMIMG_PIXELS_PACKED:
        return rgb ? 3 * width : picture->pixels->packedBytes();
    default:
        return 0;
    }
}

uint32_t gemimg_read(GemimgPicture *picture, uint32_t max_rows, int32_t form, void *pixels,
                     size_t stride) {
    if (picture == nullptr || !picture->session || pixels == nullptr || max_rows == 0) return 0;
    const std::size_t rowBytes = gemimg_row_bytes(picture, form);
    if (rowBytes == 0 || stride < rowBytes) return 0;
    try {
        return picture->read(max_rows, form, pixels, stride);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

uint32_t gemimg_rows_read(const GemimgPicture *picture) {
    return picture != nullptr && picture->session ? picture->session->rowsRead() : 0;
}

uint32_t gemimg_rows_of_the_file(const GemimgPicture *picture) {
    return picture != nullptr && picture->session ? picture->session->rowsOfTheFile() : 0;
}

uint32_t gemimg_data_end_row(const GemimgPicture *picture) {
    return picture != nullptr && picture->session ? picture->session->dataEndRow() : 0;
}

int32_t gemimg_check_header(const void *start, size_t size, uint64_t file_size) {
    if (start == nullptr || size < pic::kHeaderBytes) return 0;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t *>(start),
                                         std::min(size, pic::kHeaderLookBytes));
    const uint64_t known = file_size != 0 ? file_size : UINT64_MAX;
    try {
        return pic::checkHeader(bytes, known).refusal.empty() ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

const char *gemimg_version(void) {
    return GEMIMG_VERSION;
}

} // extern "C"
