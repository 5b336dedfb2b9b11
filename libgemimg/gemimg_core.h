// libgemimg's core, as the programs built with it see it from inside: the C interface's pictures
// (gemimg_picture.cpp) read through whichever module the program has. The shared library finds
// and loads the module as every host does (loaded_module.cpp) and reads files from disk
// (disk_file.cpp); the browser's gemimg.wasm has the module linked into it and no files.
#ifndef GEMIMG_LIBRARY_GEMIMG_CORE_H
#define GEMIMG_LIBRARY_GEMIMG_CORE_H

#include <gemimg/gemimg.h>
#include <gemimg/picture/module_routines.h>
#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/session.h>

#include <memory>
#include <string>

namespace gemimg::library {

// The module every picture is read through; null, with `failure` saying why, when the program
// has none. Defined once for each program the core is built into.
const picture::ModuleRoutines *defaultModule(std::string &failure);

// A picture of the input, opened through the default module; null only when there is no memory
// for it.
GemimgPicture *openInput(std::unique_ptr<picture::PictureInput> input,
                         const GemimgOptions *options);
// A picture that failed before there was an input to read (a file that cannot be opened).
GemimgPicture *failedPicture(std::string message);

// The session behind a picture, for a program built with the core that tells more of a file
// than the facts give (the browser page's description of it); null when there is none.
const picture::PictureSession *sessionOf(const GemimgPicture *picture);

} // namespace gemimg::library

#endif
