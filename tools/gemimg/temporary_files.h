// The temporary files outputs are written to, and their removal when SIGINT, SIGTERM or SIGHUP
// ends the program. Once such a signal has come, no thread makes or renames a file any more, and
// every temporary file made before it is removed before the program ends.
#ifndef GEMIMG_TOOLS_TEMPORARY_FILES_H
#define GEMIMG_TOOLS_TEMPORARY_FILES_H

#include <string>

namespace gemimg::tool {

// The most temporary files that can be open at the same time with their removal on a signal
// assured; a batch runs at most this many jobs.
inline constexpr unsigned kMostFilesAtOnce = 64;

struct PendingFile;

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files and then end the program as the
// signal would have. Call once at start, before any thread is started.
void removeTemporaryFileOnSignals();

// A new file made from `pattern` (whose name ends in XXXXXX) as mkstemp makes it, recorded for
// removal on a signal. Returns its descriptor, or -1 with errno set: EINTR when a signal is
// ending the program. `pending` receives the record (null for a path too long to record, or
// with every record taken), which releaseTemporaryFile() gives back.
int makeTemporaryFile(std::string &pattern, PendingFile *&pending);

// Renames the temporary file over `destination` and releases its record. Returns 0, or -1 with
// errno set (EINTR when a signal is ending the program: nothing is renamed then).
int renameTemporaryFile(const std::string &temporary, const std::string &destination,
                        PendingFile *&pending);

// Forgets the record of a temporary file that is removed or renamed.
void releaseTemporaryFile(PendingFile *&pending);

} // namespace gemimg::tool

#endif
