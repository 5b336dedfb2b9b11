// An output image that appears only when it is complete: it is written to a temporary file in
// the same folder and renamed over the destination at the end, so a failure or an interruption
// never leaves a half-written image in place of a good one. A destination that exists and is
// not a regular file (a device, a named pipe) is written directly instead.
#ifndef GEMIMG_TOOLS_OUTPUT_FILE_H
#define GEMIMG_TOOLS_OUTPUT_FILE_H

#include "temporary_files.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace gemimg::tool {

class OutputFile {
  public:
    // "-" is standard output, written directly. Throws ToolError(ExitTrouble) when the
    // temporary file cannot be made.
    explicit OutputFile(const std::string &path);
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

    // Flushes and closes the temporary file and renames it over the destination (a destination
    // written directly is flushed and closed).
    // Throws ToolError(ExitTrouble) on failure, and the temporary file is gone.
    void commit();

  private:
    void discard();

    std::string name_;
    std::string destination_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    bool toStandardOutput_ = false;
    bool direct_ = false;            // written in place: a device or a pipe
    PendingFile *pending_ = nullptr; // the signal handler's slot for the temporary file
};

} // namespace gemimg::tool

#endif
