// What the page shows about a file, as JSON: the facts `gemimg info` gives (type, size, planes,
// resolution, the palette used, the header words) and how far reading has come.
#ifndef GEMIMG_WEB_DESCRIPTION_H
#define GEMIMG_WEB_DESCRIPTION_H

#include "picture_stream.h"

#include <string>

namespace gemimg::web {

std::string describe(const PictureStream &stream);

} // namespace gemimg::web

#endif
