// The module under test against another build of it (GEMIMG_REFERENCE_MODULE, a module file;
// the test is skipped without it, and fails without it under CI), as a check that a change
// meant to keep the output keeps it.
// Both are driven the same ways over the same files: samples, real files, broken inputs, the
// fuzz corpus and seeded writer files; every output call, every saved SaveData, every seek
// status and every block the host is asked for must be the same, except the block reads that
// going on after a pause no longer needs (counted separately, never more than the reference's).
// A host that installs the every-plane request and refuses every plane must see the same too.
#include "property_test_base.h"
#include "random_files.h"

#include <gemimg/host/module.h>
#include <gemimg/testhost/memory_file.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gemimg;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;
using Bytes = std::vector<uint8_t>;

// How a host drives the stream, after open and section.
enum class Drive {
    Whole,             // one read after another, no pause
    PauseEveryRow,     // pause after every row, save at each pause, go on
    ReturnNowAndThen,  // pause after every row, return to earlier boundaries now and then
    SetDataWithoutSeek // pause after every row, put saved counters back without seeking
};
constexpr Drive kDrives[] = {Drive::Whole, Drive::PauseEveryRow, Drive::ReturnNowAndThen,
                             Drive::SetDataWithoutSeek};

// At most this many rows of a drive are compared, so that the broken inputs of 65535 long rows
// take seconds, not hours.
constexpr uint32_t kMostRows = 800;

// Everything a host sees of one drive, one 64-bit digest per event (a row with its bytes, a
// notification, a saved SaveData, a status), and the block reads it cost.
struct Outcome {
    std::vector<uint64_t> events;
    std::size_t blockReads = 0;
};

uint64_t digest(const void *data, std::size_t size, uint64_t kind) {
    uint64_t hash = 0xCBF29CE484222325 ^ kind;
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0x100000001B3;
        hash ^= hash >> 29;
    }
    for (; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3;
    return hash ^ static_cast<uint64_t>(size) << 48;
}

class Recorder final : public testhost::StreamListener {
  public:
    explicit Recorder(Outcome &out) : out_(out) {}
    void pauseAfterEveryRow(bool pause) { pause_ = pause; }
    uint32_t rows() const { return rows_; }

    void record(const void *data, std::size_t size, uint64_t kind) {
        out_.events.push_back(digest(data, size, kind));
    }
    void onSectionStart(int32_t kind, int32_t zero1, int32_t zero2) override {
        const int32_t args[] = {kind, zero1, zero2};
        record(args, sizeof args, SoIdSectionStart);
    }
    void onImageHeader(const ImageHeader &header) override {
        record(&header, sizeof header, SoIdImageHeader);
    }
    void onPaletteColor(uint32_t red, uint32_t green, uint32_t blue) override {
        const uint32_t args[] = {red, green, blue};
        record(args, sizeof args, SoIdPaletteColor);
    }
    void onRow(std::span<const uint8_t> row) override {
        ++rows_;
        record(row.data(), row.size(), SoIdImageRow);
    }
    int32_t onNotify(int32_t kind) override {
        record(&kind, sizeof kind, SoIdNotify);
        return kind == NotifyRowDone && (pause_ || rows_ >= kMostRows) ? 1 : 0;
    }

  private:
    Outcome &out_;
    bool pause_ = false;
    uint32_t rows_ = 0;
};

// The every-plane request of a host that never wants every plane.
int32_t refuseEveryPlane(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

Outcome drive(const host::Module &module, const Bytes &file, Drive how, bool refusing = false) {
    Outcome out;
    MemoryFile memory(file);
    Recorder host(out);
    host.pauseAfterEveryRow(how != Drive::Whole);
    Stream stream(module, memory, &host, {.recordCalls = false});
    if (refusing)
        module.routines().VwSetSoRtn(SoIdEveryPlane, reinterpret_cast<VwRoutine>(&refuseEveryPlane),
                                     stream.proc());
    auto recordSave = [&](const SaveData &save) { host.record(&save, sizeof save, 1000); };
    auto recordStatus = [&](int16_t status) { host.record(&status, sizeof status, 1001); };

    const testhost::OpenResult opened = stream.open();
    recordStatus(opened.status);
    host.record(&opened.info, sizeof opened.info, 1002);
    if (opened.status != VwOk) return out;
    stream.section();

    std::vector<SaveData> boundaries{stream.save()};
    recordSave(boundaries.back());
    unsigned returns = 0;
    for (uint32_t call = 0; call < kMostRows + 8 && !stream.imageDone(); ++call) {
        if (stream.read().rows == 0 || host.rows() >= kMostRows) break;
        if (how == Drive::Whole) continue;
        boundaries.push_back(stream.save());
        recordSave(boundaries.back());
        if (how == Drive::ReturnNowAndThen && call % 7 == 3 && returns < 8) {
            ++returns;
            recordStatus(stream.restore(boundaries[call / 2]));
            recordSave(stream.save());
        } else if (how == Drive::SetDataWithoutSeek && call % 5 == 2) {
            module.routines().VwSetData(&boundaries[call % 3 == 0 ? call / 2 : call],
                                        stream.proc());
            recordSave(stream.save());
        }
    }
    recordStatus(stream.imageDone() ? 1 : 0);
    // After the end, back to some of the boundaries, each read on without pausing.
    if (how == Drive::ReturnNowAndThen) {
        host.pauseAfterEveryRow(false);
        for (std::size_t b = 0; b < boundaries.size(); b += 1 + boundaries.size() / 6) {
            recordStatus(stream.restore(boundaries[b]));
            stream.read();
            recordSave(stream.save());
        }
    }
    for (const testhost::FileCall &c : memory.calls())
        if (c.op == testhost::FileOp::Read) ++out.blockReads;
    return out;
}

const char *driveName(Drive how) {
    switch (how) {
    case Drive::Whole:
        return "whole";
    case Drive::PauseEveryRow:
        return "pausing after every row";
    case Drive::ReturnNowAndThen:
        return "returning to saved boundaries";
    default:
        return "putting counters back without a seek";
    }
}

struct NamedFile {
    std::string name;
    Bytes bytes;
};

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every regular file in `dir` (and below, when `recurse`), skipping `skipBytes` at the start of
// each: fuzz inputs begin with the bytes that choose the host's behaviour.
void addFolder(std::vector<NamedFile> &files, const std::filesystem::path &dir,
               std::size_t skipBytes = 0) {
    if (!std::filesystem::is_directory(dir)) return;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        Bytes bytes = readFile(entry.path());
        if (bytes.size() < skipBytes) continue;
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skipBytes));
        files.push_back({entry.path().string(), std::move(bytes)});
    }
}

std::vector<NamedFile> filesToCompare() {
    std::vector<NamedFile> files;
    addFolder(files, GEMIMG_SAMPLES_DIR);
    addFolder(files, GEMIMG_WILD_DIR);
    addFolder(files, GEMIMG_BROKEN_INPUTS_DIR);
    addFolder(files, GEMIMG_FUZZ_CORPUS_DIR, 8);
    for (const properties::FileKind &kind : properties::fileKinds())
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            properties::RandomFile random = properties::randomFile(kind, seed);
            files.push_back({random.description, std::move(random.bytes)});
        }
    return files;
}

class Differential : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (IsSkipped()) return;
        const char *path = std::getenv("GEMIMG_REFERENCE_MODULE");
        if (path == nullptr || *path == '\0') {
            // Continuous integration builds the reference module, so there it must be given.
            const char *ci = std::getenv("CI");
            if (ci != nullptr && *ci != '\0')
                FAIL() << "under CI, GEMIMG_REFERENCE_MODULE must name the module to compare with";
            GTEST_SKIP() << "set GEMIMG_REFERENCE_MODULE to a module file to compare with";
        }
        reference_ = std::make_unique<host::Module>(host::Module::load(path));
    }
    std::unique_ptr<host::Module> reference_;
};

TEST_F(Differential, EveryHostSeesWhatTheReferenceModuleGives) {
    std::size_t compared = 0, readsSaved = 0;
    for (const NamedFile &file : filesToCompare()) {
        for (Drive how : kDrives) {
            const Outcome ours = drive(module(), file.bytes, how);
            const Outcome theirs = drive(*reference_, file.bytes, how);
            ++compared;
            if (ours.events != theirs.events) {
                std::size_t at = 0;
                while (at < ours.events.size() && at < theirs.events.size() &&
                       ours.events[at] == theirs.events[at])
                    ++at;
                ADD_FAILURE() << file.name << ", " << driveName(how)
                              << ": the output differs from event " << at << " of "
                              << ours.events.size() << " (reference: " << theirs.events.size()
                              << ")";
            }
            EXPECT_LE(ours.blockReads, theirs.blockReads) << file.name << ", " << driveName(how);
            if (how == Drive::Whole) {
                EXPECT_EQ(ours.blockReads, theirs.blockReads) << file.name;
            }
            readsSaved += theirs.blockReads - std::min(ours.blockReads, theirs.blockReads);
            if (how == Drive::Whole || how == Drive::ReturnNowAndThen) {
                ++compared;
                EXPECT_TRUE(drive(module(), file.bytes, how, true).events == theirs.events)
                    << file.name << ", " << driveName(how) << ", every plane refused";
            }
        }
    }
    std::cout << compared << " decodes compared; " << readsSaved
              << " block reads fewer than the reference's\n";
}

} // namespace
