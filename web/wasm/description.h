// What the page shows about a file, as JSON: the facts `gemimg info` gives (type, size, planes,
// resolution, the palette used, the header words), the shape of its pixels, how gemimg writes
// it as PNG, and how far reading has come; and, before a file is read, what its first bytes
// say.
#ifndef GEMIMG_WEB_DESCRIPTION_H
#define GEMIMG_WEB_DESCRIPTION_H

#include "header_probe.h"
#include "picture_stream.h"

#include <string>

namespace gemimg::web {

std::string describe(const PictureStream &stream);
std::string describe(const Probe &probe);

} // namespace gemimg::web

#endif
