// Writes the seed corpus: small files from the test writer, each behind behaviour bytes that
// choose how the harness's host behaves (see behaviour.h). Run it once into fuzz/corpus
// when the harness's behaviour bytes or the writer change:
//   gemimg_fuzz_corpus fuzz/corpus
#include "stream_harness.h"
#include "support/gem_writer.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace ts = gemimg::testsupport;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Behaviour = std::array<uint8_t, gemimg::fuzz::kBehaviourBytes>;

namespace {

// Goes in the third behaviour byte. The rows no-proc, no-local and no-row-buffer put 0, 1 and 2
// there instead to pick the allocation that fails.
constexpr uint8_t kNoAllocationFails = 0xFF;

// Named behaviours: file id, reads, allocation, pause, save, restore, flags, restores.
const std::vector<std::pair<std::string, Behaviour>> kBehaviours{
    {"plain", {0, 0, kNoAllocationFails, 0, 0, 0, 0, 0}},
    {"paused", {0, 0, kNoAllocationFails, 0x90, 0x80, 0x70, 0, 6}},
    {"every-row", {0, 0, kNoAllocationFails, 0xFF, 0x40, 0x40, 0, 7}},
    {"short-reads", {0, 1 | 3 << 2, kNoAllocationFails, 0x60, 0x60, 0x60, 0, 3}},
    {"oversized", {0, 2 | 3 << 2, kNoAllocationFails, 0x60, 0x60, 0x60, 0, 3}},
    {"negative-count", {0, 2 | 0 << 2, kNoAllocationFails, 0x40, 0x40, 0x40, 0, 2}},
    {"failing-reads", {0, 3 | 1 << 2, kNoAllocationFails, 0x40, 0x40, 0x40, 0, 2}},
};

// Less common behaviours, each used with one file.
const std::vector<std::pair<std::string, Behaviour>> kRareBehaviours{
    {"foreign-id", {7, 0, kNoAllocationFails, 0, 0, 0, 0, 0}},
    {"id-high-bits", {6, 0, kNoAllocationFails, 0x80, 0, 0, 0, 0}},
    {"no-proc", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"no-local", {0, 0, 1, 0, 0, 0, 0, 0}},
    {"no-row-buffer", {0, 0, 2, 0, 0, 0, 0, 0}},
    {"no-row-buffer-on-reopen", {0, 0, 3, 0xC0, 0, 0, 4, 0}},
    {"no-notify", {0, 0, kNoAllocationFails, 0x80, 0x80, 0x80, 3, 4}},
    {"reopen-close-twice", {0, 0, kNoAllocationFails, 0xC0, 0x80, 0x40, 4 | 16, 3}},
    {"close-early", {0, 0, kNoAllocationFails, 0xC0, 0x80, 0x40, 8, 3}},
    {"never-closed", {0, 0, kNoAllocationFails, 0xC0, 0x80, 0x40, 32, 3}},
    {"forged-boundaries", {0, 0, kNoAllocationFails, 0xA0, 0x80, 0xC0, 64, 7}},
};

// The behaviours of the files of every plane: the request granted, with and without pauses,
// and refused (in the high 16 bits only, or with 0) in turn.
const std::vector<std::pair<std::string, Behaviour>> kEveryPlaneBehaviours{
    {"every-plane", {0, 0, kNoAllocationFails, 0, 0, 0, 0, 8 | 3 << 4}},
    {"every-plane-paused", {0, 0, kNoAllocationFails, 0x90, 0x80, 0x70, 0, 6 | 8 | 5 << 4}},
    {"every-plane-refused", {0, 0, kNoAllocationFails, 0x40, 0x40, 0x40, 0, 2 | 8 | 1 << 4}},
    {"every-plane-answer0", {0, 0, kNoAllocationFails, 0x40, 0x40, 0x40, 0, 2 | 8}},
};

// A file of every plane with random rows and scan-line runs.
Bytes everyPlaneFile(uint16_t planes, uint16_t width, uint16_t height, uint16_t headerWords,
                     ts::Strategy strategy, uint16_t patternLength = 2) {
    ts::GemImage image{ts::headerFor(ts::Layout::Planar16, width, height, planes), {}};
    image.header.patternLength = patternLength;
    // The word count and the filler must agree, because plainDecode starts the data at twice
    // headerWords: 11 words need 3 of filler and put the data at byte 22.
    if (headerWords > 8) {
        image.header.headerWords = headerWords;
        image.header.fillerWords.assign(headerWords - 8u, 0);
    }
    // The rows are made from the header, so its fields have to be final by now.
    image.rows = ts::withScanLineRuns(ts::randomEveryPlaneRows(image.header, height, planes));
    return ts::encodeEveryPlaneFile(image, {strategy, width});
}

Bytes imageFile(ts::Layout layout, uint16_t width, uint16_t height, uint16_t planes,
                ts::Strategy strategy, bool repeats, uint16_t patternLength = 2) {
    ts::GemImage image{ts::headerFor(layout, width, height, planes), {}};
    image.header.patternLength = patternLength;
    // With 8 planes plainDecode delivers one finished row and drops the next, so an image of
    // height 4 needs 8 coded rows.
    const uint32_t coded = planes == 8 ? 2u * height : height;
    // The last argument depends only on the size, so it is the same in each run: 13 by 8 gives
    // 1711.
    image.rows = ts::randomRows(image.header, coded, width * 131u + height);
    if (repeats) image.rows = ts::withScanLineRuns(image.rows);
    return ts::encodeFile(image, {strategy, width});
}

// The order of this list matters: main picks the extra behaviours by position, so a file inserted
// in the middle shifts the pairing of those after it. New files are best added at the end.
std::vector<std::pair<std::string, Bytes>> files() {
    using ts::Layout;
    using ts::Strategy;
    std::vector<std::pair<std::string, Bytes>> out{
        {"mono-w13-repeats", imageFile(Layout::Mono, 13, 8, 1, Strategy::Greedy, true)},
        {"mono-w16-patterns", imageFile(Layout::Mono, 16, 6, 1, Strategy::PatternRuns, false)},
        {"mono-w9-mixed", imageFile(Layout::Mono, 9, 10, 1, Strategy::Mixed, true, 3)},
        {"mono-w2000", imageFile(Layout::Mono, 2000, 2, 1, Strategy::Greedy, false)},
        {"planar4-w10-repeats", imageFile(Layout::Planar16, 10, 6, 4, Strategy::Greedy, true)},
        {"planar8-w12-mixed", imageFile(Layout::Planar16, 12, 4, 8, Strategy::Mixed, true)},
        {"indexed8-planes8-w7", imageFile(Layout::Indexed8, 7, 4, 8, Strategy::Mixed, true)},
        {"rgb24-w5", imageFile(Layout::Rgb24, 5, 3, 24, Strategy::PatternRuns, true, 3)},
        {"rgb24-w3000", imageFile(Layout::Rgb24, 3000, 2, 24, Strategy::Greedy, false)},
    };

    // The second half is dropped, so the input runs out while rows are still owed.
    Bytes truncated = imageFile(Layout::Mono, 24, 12, 1, Strategy::Mixed, true);
    truncated.resize(truncated.size() / 2);
    out.emplace_back("mono-truncated", truncated);

    ts::GemImage extended{ts::headerFor(Layout::Mono, 20, 5, 1), {}};
    // 17 words are the usual 8 and 9 of filler, so the data starts at byte 34. The filler is not
    // zero, so that taking it for coded data would show.
    extended.header.headerWords = 17;
    extended.header.fillerWords.assign(9, 0xABCD);
    extended.rows = ts::randomRows(extended.header, 5, 17);
    out.emplace_back("mono-header17", ts::encodeFile(extended));

    // A row of 80 pixels is 10 bytes, so a single copy of the 600-byte pattern runs far past its
    // end. The later run of 3 meets an image with one row left and is cut off at the height.
    ts::GemImage longPattern{ts::headerFor(Layout::Mono, 80, 2, 1), {}};
    longPattern.header.patternLength = 600;
    Bytes longData = ts::headerBytes(longPattern.header);
    ts::ItemWriter items;
    Bytes pattern(600);
    // Multiplying by 7 makes neighbouring bytes differ and repeats only after 256 bytes, so a
    // pattern read from the wrong place gives other pixels.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7);
    items.patternRun(1, pattern).scanLineRun(3).patternRun(2, pattern);
    longData.insert(longData.end(), items.bytes().begin(), items.bytes().end());
    out.emplace_back("mono-pattern600", longData);

    out.emplace_back("height0", ts::headerBytes(ts::headerFor(Layout::Mono, 16, 0, 1)));
    // plainDecode takes at least one item for each row even when the row has no bytes, so this
    // file carries items that hold no pixels.
    ts::GemImage widthZero{ts::headerFor(Layout::Mono, 0, 3, 1), {}};
    out.emplace_back("width0", [&] {
        Bytes bytes = ts::headerBytes(widthZero.header);
        // The writer is a temporary that dies at the end of this statement, so its bytes must be
        // taken within the chain.
        const Bytes data = ts::ItemWriter().bitString({}).scanLineRun(2).bitString({}).take();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }());
    Bytes header = ts::headerBytes(ts::headerFor(Layout::Planar16, 30, 4, 4));
    // A header has 16 bytes; 11 end it halfway through the sixth word, before the width and
    // height.
    header.resize(11);
    out.emplace_back("header-cut", header);
    // Leaves an input of behaviour bytes alone, with nothing to read behind them.
    out.emplace_back("empty", Bytes{});
    return out;
}

// Each file has a plane count and header length for which the every-plane request can be made, so
// none has 1 or 4 planes or 9 header words. Both kinds of output are covered: a byte per pixel up
// to 8 planes, and colour triples from 15.
std::vector<std::pair<std::string, Bytes>> everyPlaneFiles() {
    using ts::Strategy;
    return {
        {"planes2-w10", everyPlaneFile(2, 10, 5, 8, Strategy::Mixed)},
        {"planes3-w17", everyPlaneFile(3, 17, 4, 8, Strategy::Greedy)},
        {"planes5-w9", everyPlaneFile(5, 9, 4, 8, Strategy::Mixed)},
        {"planes8-w20-ximg", everyPlaneFile(8, 20, 6, 11, Strategy::Mixed, 1)},
        {"planes8-w300", everyPlaneFile(8, 300, 3, 8, Strategy::PatternRuns, 1)},
        {"chunky15-w7", everyPlaneFile(15, 7, 3, 11, Strategy::Mixed)},
        {"chunky16-w9", everyPlaneFile(16, 9, 4, 11, Strategy::PatternRuns)},
        {"chunky24-w20", everyPlaneFile(24, 20, 4, 11, Strategy::PatternRuns, 3)},
        {"chunky32-w3", everyPlaneFile(32, 3, 5, 8, Strategy::Mixed, 4)},
    };
}

void write(const fs::path &path, const Behaviour &behaviour, const Bytes &file) {
    // Binary mode keeps bytes equal to a newline from being translated on platforms that do so,
    // which would shift everything after them.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(behaviour.data()), behaviour.size());
    out.write(reinterpret_cast<const char *>(file.data()),
              static_cast<std::streamsize>(file.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS-FOLDER\n";
        return 2;
    }
    const fs::path folder = argv[1];
    // An existing folder is no error. Nothing in it is deleted, so inputs from an earlier run stay
    // if their names are no longer produced.
    fs::create_directories(folder);
    const auto all = files();
    std::size_t written = 0;
    for (std::size_t f = 0; f < all.size(); ++f) {
        const auto &[name, bytes] = all[f];
        // Every file with the first two behaviours, and one more of the others in turn.
        for (std::size_t b = 0; b < kBehaviours.size(); ++b) {
            // With 7 behaviours the third pick is 2 + f % 5: file 0 gets every-row, file 6 gets
            // short-reads.
            if (b >= 2 && b != 2 + f % (kBehaviours.size() - 2)) continue;
            // The file name joins both names, so each pair must be unique or a later input
            // overwrites an earlier one.
            write(folder / (name + "." + kBehaviours[b].first), kBehaviours[b].second, bytes);
            ++written;
        }
        // Rare behaviours go to the files at the same positions, so the list must not grow longer
        // than the list of files, or its tail is never written.
        if (f < kRareBehaviours.size()) {
            write(folder / (name + "." + kRareBehaviours[f].first), kRareBehaviours[f].second,
                  bytes);
            ++written;
        }
    }
    const auto everyPlane = everyPlaneFiles();
    for (std::size_t f = 0; f < everyPlane.size(); ++f) {
        const auto &[name, bytes] = everyPlane[f];
        // Granted with and without pauses, and one refusal in turn.
        for (std::size_t b = 0; b < kEveryPlaneBehaviours.size(); ++b) {
            // With 4 behaviours this is 2 + f % 2: even positions get every-plane-refused, odd
            // ones every-plane-answer0.
            if (b >= 2 && b != 2 + f % (kEveryPlaneBehaviours.size() - 2)) continue;
            write(folder / (name + "." + kEveryPlaneBehaviours[b].first),
                  kEveryPlaneBehaviours[b].second, bytes);
            ++written;
        }
    }
    // With the tables as they stand the count is 86: 16 files with 3 behaviours each, 11 rare
    // ones, and 9 every-plane files with 3 each.
    std::cout << "wrote " << written << " inputs to " << folder.string() << "\n";
    return 0;
}
