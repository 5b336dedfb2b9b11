// What the module suite's tests share: files built from a header and data items, the rows and
// notifications a stream delivered, listeners that pause, and decodes that save at every pause.
#ifndef GEMIMG_TESTS_MODULE_MODULE_FIXTURES_H
#define GEMIMG_TESTS_MODULE_MODULE_FIXTURES_H

#include "support/gem_writer.h"
#include "support/module_test.h"

#include <gemimg/host/module.h>
#include <gemimg/testhost/decode.h>
#include <gemimg/testhost/memory_file.h>
#include <gemimg/testhost/stream.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gemimg::moduletest {

namespace ts = gemimg::testsupport;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

// Headers of each layout with the writer's defaults (pattern length 2, 85 micrometre pixels).
ts::GemHeader monoHeader(uint16_t width, uint16_t height);
ts::GemHeader planarHeader(uint16_t width, uint16_t height, uint16_t planes = 4);
ts::GemHeader indexedHeader(uint16_t width, uint16_t height, uint16_t planes = 8);
ts::GemHeader rgbHeader(uint16_t width, uint16_t height, uint16_t planes = 24);
// The same header with another pattern length.
ts::GemHeader withPatternLength(ts::GemHeader header, uint16_t patternLength);

// The header's words followed by the data items: a whole file.
Bytes gemFile(const ts::GemHeader &header, std::span<const uint8_t> data);
Bytes gemFile(const ts::GemHeader &header, std::initializer_list<uint8_t> data);

// `count` bytes of `value`, and the concatenation of byte sequences, for writing expectations.
Bytes filled(std::size_t count, uint8_t value);
Bytes concat(std::initializer_list<std::span<const uint8_t>> parts);
// Bytes from a fixed pseudo-random sequence.
Bytes randomBytes(std::size_t count, uint32_t seed);

// What a stream recorded: the rows (SoImageRow) and the SoNotify kinds, in order.
Rows rowsOf(const testhost::Stream &stream);
std::vector<int32_t> notifyKindsOf(const testhost::Stream &stream);
// The notifications an uninterrupted decode of `height` rows ends with: NotifyRowDone after every
// row but the last, NotifyImageDone after it; none at all for height 0.
std::vector<int32_t> notifyKindsFor(std::size_t rows);

// Pauses the stream after every `every`-th row, and after each row count in `at`.
class Pauser : public testhost::StreamListener {
  public:
    explicit Pauser(uint32_t every = 1, std::set<uint32_t> at = {})
        : every_(every), at_(std::move(at)) {}
    void onRow(std::span<const uint8_t>) override { ++rows_; }
    int32_t onNotify(int32_t kind) override;
    uint32_t rows() const { return rows_; }

  private:
    uint32_t every_;
    std::set<uint32_t> at_;
    uint32_t rows_ = 0;
};

// Opens and sections the stream; false (with a test failure) when the open is refused.
bool openAndSection(testhost::Stream &stream);

// A row boundary a host remembered: the 16 saved bytes and how many rows had arrived before it.
struct Boundary {
    SaveData save;
    std::size_t rowsBefore;
};

// A decode that pauses after every row and saves at the start and at every pause.
struct SavingDecode {
    Rows rows;
    std::vector<int32_t> notifyKinds;
    std::vector<Boundary> boundaries;
    uint32_t readCalls = 0;
};
// With `everyPlane`, the request is installed and answers it.
SavingDecode decodeSavingEveryRow(const host::Module &module, std::span<const uint8_t> file,
                                  std::optional<int32_t> everyPlane = std::nullopt);

// A new stream over `file` returns to `save` and reads to the end; the rows it delivers. The
// seek status goes to *status when given.
Rows rowsAfterRestore(const host::Module &module, std::span<const uint8_t> file,
                      const SaveData &save, int16_t *status = nullptr,
                      std::optional<int32_t> everyPlane = std::nullopt);

// The block reads (Read calls on the host's file) of a whole decode, pausing after every
// `pauseEvery`-th row (0: never) and going on at once.
std::size_t blockReadsOf(const host::Module &module, std::span<const uint8_t> file,
                         uint32_t pauseEvery);

// Rows from `first` on.
Rows suffix(const Rows &rows, std::size_t first);

// The every-plane request of a test host (SoIdEveryPlane): it records every call and gives the
// answer it was made with. Install it after the Stream is made, whose VwLocalUp resets the slots.
class EveryPlaneRequest {
  public:
    struct Call {
        uint32_t planes, headerWords, user1, user2;
        bool operator==(const Call &) const = default;
    };
    explicit EveryPlaneRequest(int32_t answer = 1) : answer_(answer) {}
    ~EveryPlaneRequest();
    EveryPlaneRequest(const EveryPlaneRequest &) = delete;
    EveryPlaneRequest &operator=(const EveryPlaneRequest &) = delete;

    void installOn(testhost::Stream &stream);
    const std::vector<Call> &calls() const { return calls_; }

  private:
    static int32_t answer(uint32_t planes, uint32_t headerWords, uint32_t user1, uint32_t user2);
    int32_t answer_;
    std::vector<Call> calls_;
    std::vector<std::pair<uint32_t, uint32_t>> words_; // of the streams it is installed on
};

// A whole decode as decodeAll() gives it, the request installed with `answer` (none: not
// installed).
testhost::DecodedImage decodeAsked(const host::Module &module, std::span<const uint8_t> file,
                                   std::optional<int32_t> answer, uint32_t pauseEvery = 0);

// A short name for gtest parameter names: letters and digits, others as '_'.
std::string testName(const std::string &text);

} // namespace gemimg::moduletest

#endif
