#include "entry.h"

#include "description.h"
#include "picture_stream.h"

#include <new>
#include <string>

// A stream and the text of its last description, which the page reads from memory.
struct GemimgView {
    explicit GemimgView(uint32_t fileSize) : stream(fileSize) {}
    gemimg::web::PictureStream stream;
    std::string description;
};

GemimgView *gemimg_view_new(uint32_t fileSize) {
    GemimgView *view = new (std::nothrow) GemimgView(fileSize);
    if (view != nullptr && !view->stream.ok()) {
        delete view;
        return nullptr;
    }
    return view;
}

uint8_t *gemimg_view_file(GemimgView *view) {
    return view->stream.fileBytes();
}

int32_t gemimg_view_open(GemimgView *view) {
    return static_cast<int32_t>(view->stream.open());
}

uint32_t gemimg_view_read(GemimgView *view, uint32_t maxRows) {
    return view->stream.read(maxRows);
}

const uint8_t *gemimg_view_pixels(GemimgView *view) {
    return view->stream.pixels();
}

int32_t gemimg_view_state(GemimgView *view) {
    return static_cast<int32_t>(view->stream.state());
}

const char *gemimg_view_describe(GemimgView *view) {
    view->description = gemimg::web::describe(view->stream);
    return view->description.c_str();
}

void gemimg_view_delete(GemimgView *view) {
    delete view;
}
