// The files outputs are written to before they take their names. Where the file system can make
// a file without a name (O_TMPFILE), the file gets its name only when it is complete, so nothing
// is left of it however the program ends, even by SIGKILL. Elsewhere it has a hidden name in the
// output's folder, and every signal whose default action ends the program removes it first.
// Once such a signal has come, no thread makes, names or renames a file any more, and every
// named temporary file made before it is removed before the program ends.
#ifndef GEMIMG_TOOLS_TEMPORARY_FILES_H
#define GEMIMG_TOOLS_TEMPORARY_FILES_H

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>

namespace gemimg::tool {

// The most temporary files that can be open at the same time with their removal on a signal
// assured; a batch runs at most this many jobs.
inline constexpr unsigned kMostFilesAtOnce = 64;

// Makes every signal whose default action ends the program remove the named temporary files and
// then end the program as it would have. A signal that is ignored or handled already (a batch
// started with nohup, a sanitizer's handlers) is left so. Call once at start, before any thread
// is started.
void removeTemporaryFileOnSignals();

// The hidden name a temporary file of `destination` takes in its folder: "." + the file's name
// + "." + six characters, with the file's name shortened (at a character's start) where the
// whole would be longer than the folder allows.
std::string hiddenNameFor(const std::string &destination);

class TemporaryFile {
  public:
    TemporaryFile() = default;
    // Removes the file unless commit() succeeded.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Makes the file that is to become `destination`, in its folder: without a name where the
    // file system allows, else under hiddenNameFor(destination). It has the permission bits
    // `mode` when given, else those the umask gives a new file. Returns its descriptor, which
    // this object keeps, or -1 with errno set. Once a signal is ending the program, a thread
    // that comes to make, name or remove a file waits there for the end.
    int create(const std::string &destination, std::optional<mode_t> mode);

    // Gives the file the destination's name, replacing whatever has that name then (a symbolic
    // link is replaced itself, never followed), and closes it. Returns 0, or -1 with errno set;
    // the file is gone after a failure.
    int commit();

    // Closes and removes the file.
    void discard();

  private:
    std::string destination_;
    std::string name_; // the hidden name, while the file has one
    int fd_ = -1;
    bool unnamed_ = false;
    bool linkByEmptyPath_ = false; // linked by its descriptor rather than /proc/self/fd
    std::atomic<const char *> *slot_ = nullptr; // where the signal handler finds name_
};

} // namespace gemimg::tool

#endif
