// A reason a picture cannot be shown (or shown whole), as the GError gdk-pixbuf hands on.
#ifndef GEMIMG_PIXBUF_LOAD_ERROR_H
#define GEMIMG_PIXBUF_LOAD_ERROR_H

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>
#include <string>

namespace gemimg::pixbuf {

class LoadError : public std::runtime_error {
  public:
    LoadError(GdkPixbufError code, const std::string &message)
        : std::runtime_error(message), code_(code) {}
    GdkPixbufError code() const { return code_; }

  private:
    GdkPixbufError code_;
};

} // namespace gemimg::pixbuf

#endif
