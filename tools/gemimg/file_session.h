// One GEM file read through the filter module: the picture session over the file, its failures
// told in the session's words after the file's name.
#ifndef GEMIMG_TOOLS_FILE_SESSION_H
#define GEMIMG_TOOLS_FILE_SESSION_H

#include "console.h"

#include <gemimg/host/module.h>
#include <gemimg/picture/picture_input.h>
#include <gemimg/picture/session.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace gemimg::tool {

using RowHandler = std::function<void(std::span<const uint8_t> row)>;

class FileSession {
  public:
    // Opens the file, checks its header and opens the module's stream. Throws ToolError:
    // ExitTrouble when the file cannot be read or the module refuses it, ExitRefused when it is
    // not a GEM raster image (unless options.force; then `console` hears why, with `doing`:
    // "converting", "describing").
    FileSession(const host::Module &module, const std::string &path,
                const picture::SessionOptions &options, Console &console, const char *doing);

    picture::PictureSession &session() { return *session_; }
    const picture::Picture &picture() const { return *session_->picture(); }

    // Every row, each handed to onRow as soon as it is delivered, so no more than one row is
    // ever held. An exception from onRow ends the reading and comes out of this call. Throws
    // ToolError(ExitTrouble) when the input cannot be read or the module stops short of the
    // height. Returns the first row decoded past the end of the file's data, or 0.
    uint32_t readRows(const RowHandler &onRow);

  private:
    [[noreturn]] void throwFailure() const;

    std::string path_;
    std::unique_ptr<picture::PictureInput> input_;
    std::unique_ptr<picture::PictureSession> session_;
};

} // namespace gemimg::tool

#endif
