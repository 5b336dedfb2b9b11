// The C library's pictures: a picture session over a file, bytes in memory or the caller's
// reader, with the rows of each read converted into the caller's buffers. Nothing is thrown
// across the C interface: a failure becomes the picture's state and message. The module comes
// from the program the core is built into (gemimg_core.h); so does reading a file by its name.
#include "gemimg_core.h"

#include <gemimg/gemimg.h>
#include <gemimg/picture/description.h>
#include <gemimg/picture/row_pixels.h>
#include <gemimg/picture/session.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A call that runs out of memory returns `failed` where the build has exceptions; a build
// without them (the browser's .wasm) stops there, as all of its code does.
template <typename Result, typename Call> Result unlessOutOfMemory(Result failed, Call &&call) {
#if defined(__cpp_exceptions)
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return failed;
    }
#else
    (void)failed;
    return call();
#endif
}

// Each option is taken only if the caller's size reaches the end of its field. With 4-byte fields,
// a caller whose size is 12 has module_palette and module_planes honoured, while force and
// watch_each_row keep the session's defaults. A null options pointer gives all defaults.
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
        // This test also keeps size_ - offset below from wrapping round, since both are unsigned.
        if (offset >= size_) return 0;
        // The request is cut at the end of the file before the caller's reader sees it: with size_
        // 100, offset 90 and count 16, the reader is asked for 10 bytes, and 10 counts as a full
        // read.
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - offset));
        // A reader that claims more than it was asked for is held to wanted, so the session is not
        // told of bytes beyond the request. A null reader counts as having given 0 bytes.
        const auto got = static_cast<uint32_t>(std::min<size_t>(
            readAt_ != nullptr ? readAt_(context_, offset, buffer, wanted) : 0, wanted));
        if (got < wanted)
            failure_ = "the reader gave " + std::to_string(got) + " of " + std::to_string(wanted) +
                       " bytes";
        return got;
    }
    // Holds the text of the latest short read; a later full read does not clear it.
    std::string failure() const override { return failure_; }

  private:
    GemimgReadAt readAt_;
    // Handed back to the reader on every call and never freed here; it stays the caller's.
    void *context_;
    uint64_t size_;
    std::string failure_;
};

// Bytes in memory the picture holds a copy of.
class CopiedInput final : public pic::PictureInput {
  public:
    // input_ reads out of bytes_, so bytes_ must stay declared first: members are built in
    // declaration order, and the view needs the finished copy.
    explicit CopiedInput(std::span<const uint8_t> bytes)
        : bytes_(bytes.begin(), bytes.end()), input_(bytes_) {}
    uint64_t size() const override { return input_.size(); }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override {
        return input_.readAt(offset, buffer, count);
    }

  private:
    std::vector<uint8_t> bytes_;
    pic::BytesInput input_;
};

std::span<const uint8_t> bytesOf(const void *bytes, size_t size) {
    // A null pointer gives an empty span whatever size says, so such a picture opens over an input
    // of 0 bytes.
    if (bytes == nullptr) return {};
    return {static_cast<const uint8_t *>(bytes), size};
}

// The row form a picture of the kind gives: RGB pictures have no indexes, packed or not.
int32_t formFor(pic::PictureKind kind, int32_t form) {
    const bool indexed = form == GEMIMG_PIXELS_INDEXES || form == GEMIMG_PIXELS_PACKED;
    // Both the row size check (gemimg_row_bytes) and the conversion (put) go through this mapping.
    // They have to agree, or a stride accepted for one form would be filled with rows of another.
    return kind == pic::PictureKind::Rgb && indexed ? GEMIMG_PIXELS_RGB : form;
}

// An empty palette counts as all grey, which is why gemimg_facts tests for RGB pictures before
// asking.
bool allGrey(const std::vector<pic::Rgb> &palette) {
    return std::all_of(palette.begin(), palette.end(),
                       [](const pic::Rgb &c) { return c.red == c.green && c.green == c.blue; });
}

// The first GemimgFacts: every field up to and including file_size.
constexpr std::size_t kFirstFactsSize = offsetof(GemimgFacts, file_size) + sizeof(uint64_t);

} // namespace

// Owns all that one open picture needs, and is itself the sink its session delivers rows to: read
// sets up the targets, the session calls row for each row, and row converts it into every target
// through put. Members are destroyed in reverse order, so input has to stay declared before
// session, which is built on it, and pixels after both.
struct GemimgPicture final : private pic::RowSink {
    std::unique_ptr<pic::PictureInput> input;
    std::unique_ptr<pic::PictureSession> session;
    // Filled by open only when the session reaches the Reading state; it converts delivered rows
    // into the caller's forms.
    std::optional<pic::RowPixels> pixels;
    // Where the picture stands when there is no session: no module, an unreadable file.
    int32_t state = GEMIMG_STATE_EMPTY;
    std::string message;
    // Set only when there is no module and so no session; otherwise headerCheck takes the
    // session's own check.
    std::optional<pic::HeaderCheck> check;
    std::string description; // of gemimg_describe
    // 8-bit pictures with indexes the module gives no colour: the pixels read with one of them.
    bool countUncoloured = false;
    // Running total over all reads, increased in row.
    uint64_t uncoloured = 0;

    // The rows of the current read.
    std::span<const GemimgRows> targets;
    // Index of the row that goes to slot 0 of the targets, and the number of slots there; both are
    // set afresh by each read.
    uint32_t firstRow = 0;
    uint32_t slots = 0;

    // Needs input to be set. Without a module no session is made, and state and message are filled
    // in here; with one, the session exists from here on, and its state and message are what
    // callers see, even when its opening fails.
    void open(const GemimgOptions *options) {
        std::string failure;
        const pic::ModuleRoutines *module = gemimg::library::defaultModule(failure);
        if (module == nullptr) {
            // A file that is no GEM raster image says so, module or not.
            std::vector<uint8_t> start(std::min<uint64_t>(input->size(), pic::kHeaderLookBytes));
            // Trimmed to what was really read, so that the header check does not take the vector's
            // zero fill for bytes of the file.
            start.resize(input->readAt(0, start.data(), static_cast<uint32_t>(start.size())));
            check = pic::checkHeader(start, input->size());
            const bool refused = !check->refusal.empty() && (options == nullptr || !options->force);
            state = refused ? GEMIMG_STATE_REFUSED : GEMIMG_STATE_FAILED;
            message = refused ? pic::refusalMessage(check->refusal) : failure;
            return;
        }
        session = std::make_unique<pic::PictureSession>(*module, *input, sessionOptions(options));
        // The session is kept on failure, because gemimg_state and gemimg_message report from it.
        // pixels stays empty then.
        if (session->open() != pic::SessionState::Reading) return;
        const pic::Picture &p = *session->picture();
        pixels.emplace(p);
        // With 256 coloured indexes every 8-bit value has a colour, so the count per row is
        // skipped.
        countUncoloured = p.kind == pic::PictureKind::Palette8 && p.colouredIndexes < 256;
    }

    const pic::Picture *picture() const {
        return session && session->picture() ? &*session->picture() : nullptr;
    }

    const pic::HeaderCheck *headerCheck() const {
        if (session) return &session->check();
        return check ? &*check : nullptr;
    }

    // Slot k starts k * stride bytes into the target: slot 2 with a stride of 300 is written from
    // byte 600. The default case is RGB; unknown forms do not get this far, as gemimg_read_rows
    // refuses forms with a row size of 0.
    void put(const GemimgRows &target, uint32_t slot, const uint8_t *delivered) const {
        uint8_t *out = static_cast<uint8_t *>(target.pixels) + slot * target.stride;
        switch (formFor(session->picture()->kind, target.form)) {
        case GEMIMG_PIXELS_INDEXES:
            pixels->toIndexes(delivered, out);
            break;
        case GEMIMG_PIXELS_GREY:
            pixels->toGrey(delivered, out);
            break;
        case GEMIMG_PIXELS_RGBA:
            pixels->toRgba(delivered, out);
            break;
        case GEMIMG_PIXELS_PACKED:
            pixels->toPacked(delivered, out);
            break;
        default:
            pixels->toRgb(delivered, out);
            break;
        }
    }

    bool row(uint32_t index, std::span<const uint8_t> delivered) override {
        // The subtraction is unsigned, so one comparison catches rows on either side. With
        // firstRow 100 and slots 16, row 103 goes to slot 3, row 116 gives 16 and is refused, and
        // row 99 wraps to 4294967295 and is refused too.
        const uint32_t slot = index - firstRow;
        if (slot >= slots) return false;
        for (const GemimgRows &target : targets)
            put(target, slot, delivered.data());
        // Outside the loop over targets, so a row's pixels count once however many targets it is
        // copied to.
        if (countUncoloured) uncoloured += pixels->uncolouredPixels(delivered.data());
        return true;
    }

    // Needs a session and targets already checked by gemimg_read_rows. firstRow is taken before
    // the session reads, since rowsRead moves on with the rows.
    uint32_t read(uint32_t maxRows, std::span<const GemimgRows> into) {
        targets = into;
        firstRow = session->rowsRead();
        slots = maxRows;
        const uint32_t got = session->read(*this, maxRows);
        // The span points at the caller's array, which need not outlive the call.
        targets = {};
        return got;
    }
};

namespace gemimg::library {

// Takes over the input. Null is returned only if the picture object itself cannot be allocated;
// running out of memory later, in open, still gives a picture, in the failed state.
GemimgPicture *openInput(std::unique_ptr<pic::PictureInput> input, const GemimgOptions *options) {
    std::unique_ptr<GemimgPicture> picture(new (std::nothrow) GemimgPicture);
    if (!picture) return nullptr;
    picture->input = std::move(input);
    const bool opened = unlessOutOfMemory(false, [&] {
        picture->open(options);
        return true;
    });
    if (!opened) {
        // gemimg_state and gemimg_message prefer a session to the picture's own fields, so a
        // half-opened one has to go before the failure set below can show.
        picture->session.reset();
        picture->state = GEMIMG_STATE_FAILED;
        picture->message = "there is not enough memory for the picture";
    }
    return picture.release();
}

// The picture has neither input nor session, so state and message answer for it, and calls that
// need a session return 0 or an empty string.
GemimgPicture *failedPicture(std::string message) {
    std::unique_ptr<GemimgPicture> picture(new (std::nothrow) GemimgPicture);
    if (!picture) return nullptr;
    picture->state = GEMIMG_STATE_FAILED;
    picture->message = std::move(message);
    return picture.release();
}

const pic::PictureSession *sessionOf(const GemimgPicture *picture) {
    return picture != nullptr ? picture->session.get() : nullptr;
}

} // namespace gemimg::library

using gemimg::library::openInput;

extern "C" {

GemimgPicture *gemimg_open_memory(const void *bytes, size_t size, const GemimgOptions *options) {
    // This wrapper covers the copy of the bytes and the input object, which are made before
    // openInput runs; a failure there gives null, as there is no picture yet to carry a message.
    return unlessOutOfMemory<GemimgPicture *>(nullptr, [&] {
        return openInput(std::make_unique<CopiedInput>(bytesOf(bytes, size)), options);
    });
}

GemimgPicture *gemimg_open_memory_borrowed(const void *bytes, size_t size,
                                           const GemimgOptions *options) {
    return unlessOutOfMemory<GemimgPicture *>(nullptr, [&] {
        // BytesInput is used directly here, where gemimg_open_memory puts a CopiedInput that owns
        // the bytes.
        return openInput(std::make_unique<pic::BytesInput>(bytesOf(bytes, size)), options);
    });
}

GemimgPicture *gemimg_open_reader(GemimgReadAt read_at, void *context, uint64_t size,
                                  const GemimgOptions *options) {
    return unlessOutOfMemory<GemimgPicture *>(nullptr, [&] {
        return openInput(std::make_unique<ReaderInput>(read_at, context, size), options);
    });
}

// Null is accepted. Strings returned by gemimg_message, gemimg_describe and gemimg_warning belong
// to the picture and end with it.
void gemimg_close(GemimgPicture *picture) {
    delete picture;
}

int32_t gemimg_state(const GemimgPicture *picture) {
    if (picture == nullptr) return GEMIMG_STATE_EMPTY;
    // The cast relies on pic::SessionState having the same numbers as the GEMIMG_STATE_ constants;
    // change them together.
    return picture->session ? static_cast<int32_t>(picture->session->state()) : picture->state;
}

const char *gemimg_message(const GemimgPicture *picture) {
    if (picture == nullptr) return "";
    return picture->session ? picture->session->message().c_str() : picture->message.c_str();
}

int32_t gemimg_facts(const GemimgPicture *picture, GemimgFacts *facts) {
    // With uint64_t aligned to 8 bytes the limit is 96: 21 four-byte fields take 84, padding
    // brings file_size to 88, and it takes 8 more. A size of 95 returns 0 with the struct
    // untouched.
    if (facts == nullptr || facts->size < kFirstFactsSize) return 0;
    GemimgFacts all{};
    // Carried over because the copy at the end overwrites the caller's size field as well.
    all.size = facts->size;
    const int32_t known = [&] {
        if (picture == nullptr) return 0;
        // Comes before the test for a picture, so that a refused file still reports its size and
        // header words although the call returns 0.
        if (const pic::HeaderCheck *check = picture->headerCheck()) {
            all.file_size = check->fileSize;
            if (const auto &h = check->header) {
                all.version = h->version;
                all.header_words = h->headerWords;
                all.planes = h->planes;
                all.pattern_length = h->patternLength;
                all.pixel_width = h->pixelWidth;
                all.pixel_height = h->pixelHeight;
            }
        }
        const pic::Picture *p = picture->picture();
        if (p == nullptr) return 0;
        const pic::PictureSession &session = *picture->session;
        all.width = p->width;
        all.height = p->height;
        switch (p->kind) {
        case pic::PictureKind::Mono:
            all.kind = GEMIMG_KIND_MONO;
            all.bits_per_pixel = 1;
            break;
        case pic::PictureKind::Palette4:
            all.kind = GEMIMG_KIND_PALETTE4;
            all.bits_per_pixel = 4;
            break;
        case pic::PictureKind::Palette8:
            all.kind = GEMIMG_KIND_PALETTE8;
            all.bits_per_pixel = 8;
            break;
        case pic::PictureKind::Rgb:
            all.kind = GEMIMG_KIND_RGB;
            all.bits_per_pixel = 24;
            break;
        }
        all.horizontal_dpi = p->horizontalDpi;
        all.vertical_dpi = p->verticalDpi;
        all.palette_entries = static_cast<uint32_t>(p->palette.size());
        all.coloured_entries =
            static_cast<uint32_t>(std::min(p->colouredIndexes, p->palette.size()));
        // Cast straight across, so the session's palette sources must be numbered like the
        // GEMIMG_PALETTE_ constants.
        all.palette_source = static_cast<uint32_t>(p->source);
        all.black_and_white = p->isBlackAndWhite() ? 1 : 0;
        all.grey_only = p->kind != pic::PictureKind::Rgb && allGrey(p->palette) ? 1 : 0;
        all.planes_shown = session.planesShown();
        all.every_plane = session.everyPlane() ? 1 : 0;
        all.faithful = session.faithful() ? 1 : 0;
        return 1;
    }();
    // The caller's struct may be older (smaller) or newer (larger) than this library's.
    std::memcpy(facts, &all, std::min<std::size_t>(facts->size, sizeof all));
    return known;
}

// rgb needs room for three bytes for each colour copied: entries 16 with a palette of 256 writes
// 48 bytes and returns 256. A null rgb copies nothing and still returns the palette's size, so a
// caller can ask for it first.
uint32_t gemimg_palette(const GemimgPicture *picture, uint8_t *rgb, uint32_t entries) {
    const pic::Picture *p = picture != nullptr ? picture->picture() : nullptr;
    if (p == nullptr) return 0;
    for (uint32_t i = 0; rgb != nullptr && i < entries && i < p->palette.size(); ++i) {
        rgb[3 * i] = p->palette[i].red;
        rgb[3 * i + 1] = p->palette[i].green;
        rgb[3 * i + 2] = p->palette[i].blue;
    }
    return static_cast<uint32_t>(p->palette.size());
}

const char *gemimg_describe(GemimgPicture *picture) {
    if (picture == nullptr || !picture->session) return "";
    const bool described = unlessOutOfMemory(false, [&] {
        picture->description = pic::describePicture(*picture->session);
        return true;
    });
    // Otherwise text from an earlier call could be returned as if it were current.
    if (!described) picture->description.clear();
    return picture->description.c_str();
}

uint32_t gemimg_warning_count(const GemimgPicture *picture) {
    if (picture == nullptr || !picture->session) return 0;
    return static_cast<uint32_t>(picture->session->warnings().size());
}

const char *gemimg_warning(const GemimgPicture *picture, uint32_t index) {
    // The count is 0 for a null picture or one without a session, so this test guards the
    // dereference below as well.
    if (index >= gemimg_warning_count(picture)) return "";
    return picture->session->warnings()[index].c_str();
}

// Returns 0 when there is no picture or the form is unknown, and gemimg_read_rows relies on that
// to refuse both. For a palette picture 100 pixels wide, indexes and grey take 100 bytes, RGB 300
// and RGBA 400.
size_t gemimg_row_bytes(const GemimgPicture *picture, int32_t form) {
    const pic::Picture *p = picture != nullptr ? picture->picture() : nullptr;
    if (p == nullptr) return 0;
    const std::size_t width = p->width;
    switch (formFor(p->kind, form)) {
    case GEMIMG_PIXELS_INDEXES:
    case GEMIMG_PIXELS_GREY:
        return width;
    case GEMIMG_PIXELS_RGB:
        return 3 * width;
    case GEMIMG_PIXELS_RGBA:
        return 4 * width;
    case GEMIMG_PIXELS_PACKED:
        return picture->pixels->packedBytes();
    default:
        return 0;
    }
}

uint32_t gemimg_read_rows(GemimgPicture *picture, uint32_t max_rows, const GemimgRows *targets,
                          uint32_t count) {
    if (picture == nullptr || !picture->session || targets == nullptr || count == 0 ||
        max_rows == 0)
        return 0;
    const std::span<const GemimgRows> into(targets, count);
    // Every target is checked before any row is read, so one bad target returns 0 without moving
    // the picture on or writing to the good ones.
    for (const GemimgRows &target : into) {
        const std::size_t rowBytes = gemimg_row_bytes(picture, target.form);
        if (target.pixels == nullptr || rowBytes == 0 || target.stride < rowBytes) return 0;
    }
    return unlessOutOfMemory(0u, [&] { return picture->read(max_rows, into); });
}

uint32_t gemimg_read(GemimgPicture *picture, uint32_t max_rows, int32_t form, void *pixels,
                     size_t stride) {
    const GemimgRows target{form, pixels, stride};
    return gemimg_read_rows(picture, max_rows, &target, 1);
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

uint64_t gemimg_uncoloured_pixels(const GemimgPicture *picture) {
    // Stays 0 for pictures where open left countUncoloured off.
    return picture != nullptr ? picture->uncoloured : 0;
}

int32_t gemimg_check_header(const void *start, size_t size, uint64_t file_size) {
    if (start == nullptr || size < pic::kHeaderBytes) return 0;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t *>(start),
                                         std::min(size, pic::kHeaderLookBytes));
    // An unknown size becomes the largest possible one, so that no header length can exceed it.
    const uint64_t known = file_size != 0 ? file_size : UINT64_MAX;
    // Running out of memory answers 0, the same as a refusal.
    return unlessOutOfMemory(
        0, [&] { return pic::checkHeader(bytes, known).refusal.empty() ? 1 : 0; });
}

const char *gemimg_version(void) {
    return GEMIMG_VERSION;
}

} // extern "C"
