// What the module makes of a file and what a conversion shows of it, as the lines gemimg info
// prints under a file's name: the module's image header and colours, the planes shown, the file's
// own palette, the colours a conversion uses, the header words and the file's size. Every host
// that describes a picture (gemimg info, libgemimg's gemimg_describe) words it alike.
#ifndef GEMIMG_PICTURE_DESCRIPTION_H
#define GEMIMG_PICTURE_DESCRIPTION_H

#include <gemimg/picture/session.h>

#include <string>

namespace gemimg::picture {

// The description of an opened session's picture, one "  label  value" line each, every line
// ending in a newline; empty while the session has no picture.
std::string describePicture(const PictureSession &session);

} // namespace gemimg::picture

#endif
