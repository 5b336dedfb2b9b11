/*
 * Builds whole GEM files in memory, drives decodes of them through a test host's stream, and
 * reduces the recorded calls to rows and notification kinds that tests can compare. The helpers
 * that drive a stream themselves work in one order: memory file, stream, any every-plane request,
 * open and section, then reads. An installed request is reached through a static map keyed by the
 * stream's two user words, because the routine handed to the module is a plain function without an
 * object pointer.
 */
#include "module_fixtures.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>

namespace gemimg::moduletest {

ts::GemHeader monoHeader(uint16_t width, uint16_t height) {
    return ts::headerFor(ts::Layout::Mono, width, height, 1);
}

ts::GemHeader planarHeader(uint16_t width, uint16_t height, uint16_t planes) {
    return ts::headerFor(ts::Layout::Planar16, width, height, planes);
}

ts::GemHeader indexedHeader(uint16_t width, uint16_t height, uint16_t planes) {
    return ts::headerFor(ts::Layout::Indexed8, width, height, planes);
}

ts::GemHeader rgbHeader(uint16_t width, uint16_t height, uint16_t planes) {
    return ts::headerFor(ts::Layout::Rgb24, width, height, planes);
}

ts::GemHeader withPatternLength(ts::GemHeader header, uint16_t patternLength) {
    header.patternLength = patternLength;
    return header;
}

Bytes gemFile(const ts::GemHeader &header, std::span<const uint8_t> data) {
    Bytes file = ts::headerBytes(header);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes gemFile(const ts::GemHeader &header, std::initializer_list<uint8_t> data) {
    // The list's backing array outlives this call, and the other overload copies the bytes before
    // it returns.
    return gemFile(header, std::span<const uint8_t>(data.begin(), data.size()));
}

Bytes filled(std::size_t count, uint8_t value) {
    return Bytes(count, value);
}

Bytes concat(std::initializer_list<std::span<const uint8_t>> parts) {
    Bytes out;
    for (std::span<const uint8_t> part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes randomBytes(std::size_t count, uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same bytes on every
    // platform; each draw keeps its low 8 bits.
    std::mt19937 random(seed);
    Bytes out(count);
    for (uint8_t &b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

Rows rowsOf(const testhost::Stream &stream) {
    Rows rows;
    for (const testhost::OutputCall &call : stream.calls())
        if (call.id == SoIdImageRow) rows.push_back(call.bytes);
    return rows;
}

std::vector<int32_t> notifyKindsOf(const testhost::Stream &stream) {
    std::vector<int32_t> kinds;
    for (const testhost::OutputCall &call : stream.calls())
        if (call.id == SoIdNotify) kinds.push_back(static_cast<int32_t>(call.args.at(0)));
    return kinds;
}

std::vector<int32_t> notifyKindsFor(std::size_t rows) {
    // Without this return, rows - 1 would wrap around to a huge count. Three rows give
    // NotifyRowDone twice, then NotifyImageDone.
    if (rows == 0) return {};
    std::vector<int32_t> kinds(rows - 1, NotifyRowDone);
    kinds.push_back(NotifyImageDone);
    return kinds;
}

// Relies on onRow having counted the row before its notification arrives. With every 2 and at {3},
// it asks for a pause after rows 2, 3, 4, 6 and so on. The image's last notification is of another
// kind, so it never pauses there.
int32_t Pauser::onNotify(int32_t kind) {
    if (kind != NotifyRowDone) return 0;
    // The test for zero comes first because it also guards the modulo.
    const bool due = (every_ != 0 && rows_ % every_ == 0) || at_.count(rows_) != 0;
    return due ? 1 : 0;
}

std::size_t blockReadsOf(const host::Module &module, std::span<const uint8_t> file,
                         uint32_t pauseEvery) {
    testhost::MemoryFile memory(file);
    Pauser pauser(pauseEvery);
    testhost::Stream stream(module, memory, &pauser, {.recordCalls = false});
    if (!openAndSection(stream)) return 0;
    stream.readAll();
    EXPECT_TRUE(stream.imageDone());
    // The count comes from the memory file's own log, so the stream need not record its calls.
    // Reads made while opening and sectioning are included.
    return static_cast<std::size_t>(std::count_if(
        memory.calls().begin(), memory.calls().end(),
        [](const testhost::FileCall &call) { return call.op == testhost::FileOp::Read; }));
}

bool openAndSection(testhost::Stream &stream) {
    const testhost::OpenResult opened = stream.open();
    EXPECT_EQ(opened.status, VwOk);
    if (opened.status != VwOk) return false;
    // A wrong section result is recorded as a failure, but the caller still goes on to read.
    EXPECT_EQ(stream.section(), 0);
    return true;
}

namespace {

// The requests installed on live streams, by the streams' user words.
std::map<std::pair<uint32_t, uint32_t>, EveryPlaneRequest *> &installedRequests() {
    // The pointers are not owned: each request removes its own entries when it is destroyed.
    static std::map<std::pair<uint32_t, uint32_t>, EveryPlaneRequest *> requests;
    return requests;
}

} // namespace

EveryPlaneRequest::~EveryPlaneRequest() {
    for (const auto &words : words_)
        installedRequests().erase(words);
}

void EveryPlaneRequest::installOn(testhost::Stream &stream) {
    const auto words = stream.userWords();
    // Entered before the routine is set, so that a call from the module can already find this
    // object.
    installedRequests()[words] = this;
    words_.push_back(words);
    stream.module().routines().VwSetSoRtn(SoIdEveryPlane, reinterpret_cast<VwRoutine>(&answer),
                                          stream.proc());
}

int32_t EveryPlaneRequest::answer(uint32_t planes, uint32_t headerWords, uint32_t user1,
                                  uint32_t user2) {
    const auto found = installedRequests().find({user1, user2});
    if (found == installedRequests().end()) {
        // A failure without an abort: the module still gets an answer, 0, and the decode runs on.
        ADD_FAILURE() << "the every-plane request came with user words of no stream";
        return 0;
    }
    found->second->calls_.push_back({planes, headerWords, user1, user2});
    return found->second->answer_;
}

testhost::DecodedImage decodeAsked(const host::Module &module, std::span<const uint8_t> file,
                                   std::optional<int32_t> answer, uint32_t pauseEvery) {
    testhost::DecodeOptions options;
    options.pauseEvery = pauseEvery;
    options.everyPlaneAnswer = answer;
    testhost::DecodedImage image = testhost::decodeAll(module, file, options);
    // Compared with decodes that install no request: only what the module delivers counts.
    image.everyPlaneRequests.clear();
    return image;
}

SavingDecode decodeSavingEveryRow(const host::Module &module, std::span<const uint8_t> file,
                                  std::optional<int32_t> everyPlane) {
    testhost::MemoryFile memory(file);
    Pauser pauser(1);
    testhost::Stream stream(module, memory, &pauser);
    // The 0 is only a filler: without a value the request is never installed.
    EveryPlaneRequest request(everyPlane.value_or(0));
    if (everyPlane) request.installOn(stream);
    SavingDecode out;
    if (!openAndSection(stream)) return out;
    // The start counts as a boundary and the end does not, so an image of 3 rows read one at a
    // time gives boundaries with 0, 1 and 2 rows before them.
    out.boundaries.push_back({stream.save(), 0});
    while (!stream.imageDone()) {
        ++out.readCalls;
        // A read that delivers nothing ends the loop, which could otherwise run forever.
        if (stream.read().rows == 0) break;
        if (!stream.imageDone()) out.boundaries.push_back({stream.save(), stream.rowsDelivered()});
    }
    out.rows = rowsOf(stream);
    out.notifyKinds = notifyKindsOf(stream);
    return out;
}

Rows rowsAfterRestore(const host::Module &module, std::span<const uint8_t> file,
                      const SaveData &save, int16_t *status, std::optional<int32_t> everyPlane) {
    testhost::MemoryFile memory(file);
    testhost::Stream stream(module, memory);
    EveryPlaneRequest request(everyPlane.value_or(0));
    if (everyPlane) request.installOn(stream);
    if (!openAndSection(stream)) return {};
    // Drops what was recorded so far, so that the result holds only rows delivered after the
    // restore.
    stream.clearCalls();
    const int16_t seek = stream.restore(save);
    if (status != nullptr) *status = seek;
    stream.readAll();
    return rowsOf(stream);
}

Rows suffix(const Rows &rows, std::size_t first) {
    // Also keeps the iterator below from passing the end, which would be undefined.
    if (first >= rows.size()) return {};
    return Rows(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end());
}

std::string testName(const std::string &text) {
    // The cast below matters because isalnum is undefined for negative char values. Different
    // texts can give one name, as "a-b" and "a b" both give "a_b", while gtest wants parameter
    // names to be unique.
    std::string name;
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace gemimg::moduletest
