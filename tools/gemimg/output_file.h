// An output image that appears only when it is complete: it is written to a temporary file in
// the same folder (without a name where the file system allows) that takes the destination's
// name at the end, so a failure or an interruption never leaves a half-written image in place of
// a good one. A destination that exists and is not a regular file (a device, a named pipe) is
// written directly instead.
//
// What is never written: the input itself (under any of its names), and the file a symbolic
// link points to. A link to a regular file, or to nothing, is refused: replacing the link would
// silently leave the file it names as it was, and writing through it would let a link planted in
// a shared folder choose which file is overwritten. A link to a device or a named pipe is opened
// as any program opens it, with the system's own checks of links in shared folders.
#ifndef GEMIMG_TOOLS_OUTPUT_FILE_H
#define GEMIMG_TOOLS_OUTPUT_FILE_H

#include "temporary_files.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace gemimg::tool {

class OutputFile {
  public:
    // "-" is standard output, written directly. `input` is the path of the file being converted
    // ("-" for standard input). Throws ToolError(ExitTrouble) when the destination is the input
    // or a symbolic link to a file, is a named pipe that nothing reads from, or when the
    // temporary file cannot be made.
    OutputFile(const std::string &path, const std::string &input);
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() const { return file_; }
    // How messages call the output: its path quoted, or "standard output".
    const std::string &name() const { return name_; }

    // Sets aside room for an image of `bytes` bytes, when its size is known. Only a hint: a
    // failure is ignored, and the writes report any real shortage of room.
    void reserve(uint64_t bytes);

    // Flushes and closes the temporary file and gives it the destination's name (a destination
    // written directly is flushed and closed). A destination that was a regular file is
    // replaced by a new file with its permission bits; its other hard links keep the old one.
    // Throws ToolError(ExitTrouble) on failure, and the temporary file is gone.
    void commit();

  private:
    void openDirectly(bool throughLink, bool namedPipe);
    void discard();

    std::string name_;
    std::string destination_;
    TemporaryFile temporary_;
    std::FILE *file_ = nullptr;
    bool toStandardOutput_ = false;
    bool direct_ = false; // written in place: a device or a pipe
};

} // namespace gemimg::tool

#endif
