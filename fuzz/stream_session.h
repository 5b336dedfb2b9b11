// One stream of the module over the host's file, as a host drives it: VwAllocProc to
// VwStreamSection, then reads, saves of the row boundary and returns to saved (or forged) ones,
// a second open, and the close and release, each checked as it returns.
#ifndef GEMIMG_FUZZ_STREAM_SESSION_H
#define GEMIMG_FUZZ_STREAM_SESSION_H

#include "checking_host.h"
#include "gemimg/filter.h"
#include "harness_file.h"

#include <cstdint>
#include <span>

namespace gemimg::fuzz {

class Session {
  public:
    // The session's host becomes the running one.
    Session(Host &h, std::span<const uint8_t> bytes);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() { end(); }

    // VwAllocProc to VwStreamSection. False when the stream did not open, whether that was the
    // right outcome (a refused id, no memory) or not.
    bool begin();
    // One VwStreamRead: rows up to a pause the host asked for or the end, and after the end no
    // call at all.
    void read();
    // The row boundary, by VwStreamTell and VwGetData, which must count the rows delivered.
    SaveData save();
    // Back to a saved boundary, by VwSetData and VwStreamSeek; the rows count on from there.
    void restore(const SaveData &data);
    // Returns to 16 bytes the module never gave. The rows from there are anyone's guess, but
    // they still count on from the forged row count to the height, inside the row buffer.
    void restoreForged();
    // A second VwStreamOpen on the same blocks: the stream starts again from the first row.
    bool reopen();
    // VwStreamClose (unless the behaviour leaves it out, or twice), VwLocalDown, VwFreeProc.
    void end();

  private:
    // VwStreamOpen and VwStreamSection; `noMemoryForRows` when the row buffer's allocation is
    // the one to fail.
    bool open(bool noMemoryForRows);
    // The plane count whose every plane the host asked for and the module delivers, or 0.
    unsigned everyPlaneGranted() const;
    // A file that reads honestly gives the module its own header words: it is asked exactly
    // when the header allows it, with the header's plane count and length.
    void checkEveryPlaneRequest();

    Host &h_;
    HarnessFile file_{};
    void *proc_ = nullptr;
    void *local_ = nullptr;
    bool open_ = false;
};

} // namespace gemimg::fuzz

#endif
