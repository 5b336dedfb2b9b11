// What the module asks of the host and relies on in return: the file object's Read and Seek,
// the seven output routines with the user words last, and the answers it takes from them.
#include "module_fixtures.h"
#include "scripted_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace gemimg::moduletest;
using gemimg::picture::ModuleRoutines;
using gemimg::testhost::decodeAll;
using gemimg::testhost::FileCall;
using gemimg::testhost::FileOp;
using gemimg::testhost::HostFileBase;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;
using gemimg::testhost::StreamListener;

VwRoutine asRoutine(auto fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

// Output routines of a host written against the bare interface: each logs its call.
struct RawCall {
    int32_t id;
    std::vector<uint32_t> args;
    uint32_t user1, user2;
    bool operator==(const RawCall &) const = default;
};
std::vector<RawCall> rawCalls;

int32_t rawNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    rawCalls.push_back({SoIdNotify, {uint32_t(kind), uint32_t(zero)}, user1, user2});
    return 0;
}
int32_t rawSectionStart(int32_t kind, int32_t zero1, int32_t zero2, uint32_t user1,
                        uint32_t user2) {
    rawCalls.push_back(
        {SoIdSectionStart, {uint32_t(kind), uint32_t(zero1), uint32_t(zero2)}, user1, user2});
    return 0;
}
int32_t rawImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2) {
    rawCalls.push_back({SoIdImageHeader, {header->width, header->height}, user1, user2});
    return 0;
}
int32_t rawPaletteBegin(uint32_t user1, uint32_t user2) {
    rawCalls.push_back({SoIdPaletteBegin, {}, user1, user2});
    return 0;
}
int32_t rawPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                        uint32_t user2) {
    rawCalls.push_back({SoIdPaletteColor, {red, green, blue}, user1, user2});
    return 0;
}
int32_t rawPaletteEnd(uint32_t user1, uint32_t user2) {
    rawCalls.push_back({SoIdPaletteEnd, {}, user1, user2});
    return 0;
}
int32_t rawImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    rawCalls.push_back({SoIdImageRow, {row[0]}, user1, user2});
    return 0;
}

class HostServices : public ModuleTest {};

TEST_F(HostServices, EveryOutputRoutineGetsItsArgumentsThenTheUserWords) {
    const uint32_t user1 = 0xDEADBEEF, user2 = 0x0BADF00D;
    // 4 planes, width 8, two rows: plane 1 set in the first row, nothing set in the second.
    MemoryFile file(gemFile(planarHeader(8, 2), {0x81, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}));
    const gemimg::picture::ModuleRoutines &r = module().routines();
    void *proc = r.VwAllocProc();
    void *local = nullptr;
    r.VwLocalUp(file.hostFile(), &local, proc);
    r.VwSetUser(user1, user2, proc);
    r.VwSetSoRtn(SoIdNotify, asRoutine(&rawNotify), proc);
    r.VwSetSoRtn(SoIdSectionStart, asRoutine(&rawSectionStart), proc);
    r.VwSetSoRtn(SoIdImageHeader, asRoutine(&rawImageHeader), proc);
    r.VwSetSoRtn(SoIdPaletteBegin, asRoutine(&rawPaletteBegin), proc);
    r.VwSetSoRtn(SoIdPaletteColor, asRoutine(&rawPaletteColor), proc);
    r.VwSetSoRtn(SoIdPaletteEnd, asRoutine(&rawPaletteEnd), proc);
    r.VwSetSoRtn(SoIdImageRow, asRoutine(&rawImageRow), proc);
    rawCalls.clear();
    FormatInfo info;
    ASSERT_EQ(r.VwStreamOpen(local, FileIdGemImg, 0, &info, proc), VwOk);
    EXPECT_EQ(r.VwStreamSection(local, proc), 0);
    EXPECT_EQ(r.VwStreamRead(local, proc), 0);
    r.VwStreamClose(local, proc);
    HostFile *returned = nullptr;
    r.VwLocalDown(local, &returned);
    r.VwFreeProc(proc);

    ASSERT_EQ(rawCalls.size(), 24u);
    EXPECT_EQ(rawCalls[0], (RawCall{SoIdSectionStart, {KindBitmap, 0, 0}, user1, user2}));
    EXPECT_EQ(rawCalls[1], (RawCall{SoIdImageHeader, {8, 2}, user1, user2}));
    EXPECT_EQ(rawCalls[2], (RawCall{SoIdPaletteBegin, {}, user1, user2}));
    for (std::size_t i = 3; i < 19; ++i) {
        EXPECT_EQ(rawCalls[i].id, SoIdPaletteColor);
        EXPECT_EQ(rawCalls[i].user1, user1);
        EXPECT_EQ(rawCalls[i].user2, user2);
    }
    EXPECT_EQ(rawCalls[19], (RawCall{SoIdPaletteEnd, {}, user1, user2}));
    EXPECT_EQ(rawCalls[20], (RawCall{SoIdImageRow, {0xEE}, user1, user2}));
    EXPECT_EQ(rawCalls[21], (RawCall{SoIdNotify, {NotifyRowDone, 0}, user1, user2}));
    EXPECT_EQ(rawCalls[22], (RawCall{SoIdImageRow, {0xFF}, user1, user2}));
    EXPECT_EQ(rawCalls[23], (RawCall{SoIdNotify, {NotifyImageDone, 0}, user1, user2}));
}

// A bare file object that logs what the module passes to Read: the count asked for and what
// the count variable held when the call was made.
struct ProbeFile {
    HostFile file;
    const Bytes *bytes;
    uint32_t offset = 0;
    std::vector<std::string> log;

    static int32_t read(HostFile *f, void *buffer, uint32_t count, uint32_t *countRead) {
        auto &self = *reinterpret_cast<ProbeFile *>(f);
        self.log.push_back("read " + std::to_string(count) + " preset " +
                           std::to_string(*countRead) + " at " + std::to_string(self.offset));
        const std::size_t size = self.bytes->size();
        const uint32_t n = self.offset < size ? std::min<uint32_t>(count, size - self.offset) : 0;
        if (n > 0) std::memcpy(buffer, self.bytes->data() + self.offset, n);
        self.offset += n;
        *countRead = n;
        return 0;
    }
    static int32_t seek(HostFile *f, uint32_t origin, uint32_t offset) {
        auto &self = *reinterpret_cast<ProbeFile *>(f);
        self.log.push_back("seek " + std::to_string(origin) + " " + std::to_string(offset));
        self.offset = offset;
        return 0;
    }
};

// The image of 1000 rows of 8 bytes, each a bit string: three blocks of file.
Bytes threeBlockImage() {
    ts::ItemWriter items;
    for (uint32_t row = 0; row < 1000; ++row)
        items.bitString(randomBytes(8, row));
    return gemFile(monoHeader(64, 1000), items.bytes());
}

// Whole aligned blocks: each Read asks for 4096 bytes with the count variable holding 4096,
// right after a Seek from the start of the file to the block's offset.
TEST_F(HostServices, ReadsAlignedBlocksOfFourKilobytesAfterASeek) {
    const Bytes bytes = threeBlockImage();
    ProbeFile probe{{nullptr, &ProbeFile::read, nullptr, &ProbeFile::seek}, &bytes, 0, {}};
    Pauser pauser(0, {500});
    Stream stream(module(), &probe.file, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    stream.read();
    const SaveData middle = stream.save();
    stream.readAll();
    stream.restore(middle);
    stream.readAll();

    std::vector<std::string> reads;
    for (std::size_t i = 0; i < probe.log.size(); ++i) {
        if (probe.log[i].rfind("read", 0) != 0) continue;
        reads.push_back(probe.log[i]);
        ASSERT_GT(i, 0u);
        const std::string at = probe.log[i].substr(probe.log[i].rfind(' ') + 1);
        EXPECT_EQ(probe.log[i - 1], "seek 0 " + at) << "read " << i;
    }
    EXPECT_EQ(reads, (std::vector<std::string>{
                         "read 4096 preset 4096 at 0", "read 4096 preset 4096 at 4096",
                         "read 4096 preset 4096 at 8192", "read 4096 preset 4096 at 4096",
                         "read 4096 preset 4096 at 8192"}));
    for (const std::string &entry : probe.log) {
        if (entry.rfind("seek", 0) == 0) {
            EXPECT_EQ(entry.substr(0, 7), "seek 0 ") << entry;
        }
    }
}

// Rows, and the position told after every row, as a host pausing after each row sees them.
struct Observed {
    Rows rows;
    std::vector<uint32_t> tells;
};

Observed observe(const gemimg::host::Module &module, HostFileBase &file) {
    Pauser pauser(1);
    Stream stream(module, file, &pauser);
    Observed out;
    if (!openAndSection(stream)) return out;
    while (!stream.imageDone() && stream.read().rows > 0)
        out.tells.push_back(stream.save().position);
    out.rows = rowsOf(stream);
    return out;
}

struct MisreportCase {
    const char *name;
    ScriptedFile::Script script;
    std::size_t sameAsFileCutAt; // the honest file, cut here, is what the module must see
};

class MisreportedReads : public ModuleTest, public testing::WithParamInterface<MisreportCase> {};

// Only the low 16 bits of a reported count count, as a signed number; of those, a count above
// 4096 is taken as 4096 and one of 0 or less as the end of the file: what the module decodes and
// where it says it stands match an honest host's file cut where those bits say.
TEST_P(MisreportedReads, ReadAsTheHonestFileCutWhereTheCountSays) {
    const Bytes bytes = threeBlockImage();
    ScriptedFile misreporting(bytes, GetParam().script);
    const Observed seen = observe(module(), misreporting);

    const std::size_t cut = std::min(bytes.size(), GetParam().sameAsFileCutAt);
    MemoryFile honest(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    const Observed expected = observe(module(), honest);

    EXPECT_EQ(seen.rows.size(), 1000u);
    EXPECT_EQ(seen.rows, expected.rows);
    EXPECT_EQ(seen.tells, expected.tells);
    for (uint32_t offset : misreporting.readOffsets())
        EXPECT_EQ(offset % 4096, 0u) << "a read off the block grid at " << offset;
}

ReadAnswer fromSecondRead(std::size_t index, ReadAnswer answer) {
    return index == 0 ? ReadAnswer{} : answer;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MisreportedReads,
    testing::Values(
        MisreportCase{"5000ForFullBlocks",
                      [](std::size_t, uint32_t, uint32_t available) {
                          return available == 4096 ? ReadAnswer{{}, 5000} : ReadAnswer{};
                      },
                      SIZE_MAX},
        MisreportCase{"0x10010ForTheFirstBlock",
                      [](std::size_t index, uint32_t, uint32_t) {
                          return index == 0 ? ReadAnswer{{}, 0x10010} : ReadAnswer{};
                      },
                      16},
        // A short block whose count has the high half set is still short: the rows past its
        // data come from 0xFF bytes, not from what the block held before.
        MisreportCase{"HighHalfSetOnACutBlock",
                      [](std::size_t index, uint32_t, uint32_t) {
                          return index == 1 ? ReadAnswer{2616, 2616 | 0x10000} : ReadAnswer{};
                      },
                      4096 + 2616},
        MisreportCase{"0x8000FromTheSecondRead",
                      [](std::size_t index, uint32_t, uint32_t) {
                          return fromSecondRead(index, {{}, 0x8000});
                      },
                      4096},
        MisreportCase{"0xFFFFFFFFFromTheSecondRead",
                      [](std::size_t index, uint32_t, uint32_t) {
                          return fromSecondRead(index, {0, 0xFFFFFFFF});
                      },
                      4096},
        MisreportCase{"0xFFFF1000ForFullBlocks",
                      [](std::size_t, uint32_t, uint32_t available) {
                          return available == 4096 ? ReadAnswer{{}, 0xFFFF1000} : ReadAnswer{};
                      },
                      SIZE_MAX},
        MisreportCase{"NothingFromTheSecondRead",
                      [](std::size_t index, uint32_t, uint32_t) {
                          return fromSecondRead(index, {0, 0});
                      },
                      4096},
        MisreportCase{"ShortFirstRead",
                      [](std::size_t, uint32_t, uint32_t) {
                          return ReadAnswer{100, {}};
                      },
                      100}),
    [](const testing::TestParamInfo<MisreportCase> &info) { return testName(info.param.name); });

TEST_F(HostServices, AFailingReadIsTheEndOfTheFile) {
    const Bytes bytes = threeBlockImage();
    const auto failing = decodeAll(module(), bytes, {}, {.failFromRead = 1});
    const auto cut = decodeAll(module(), Bytes(bytes.begin(), bytes.begin() + 4096));
    EXPECT_EQ(failing, cut) << gemimg::testhost::describeDifferences(failing, cut);
}

struct AnswerCase {
    int32_t answer;
    bool pauses;
};

class NotifyAnswers : public ModuleTest, public testing::WithParamInterface<AnswerCase> {};

class AnswerWith : public StreamListener {
  public:
    explicit AnswerWith(int32_t answer) : answer_(answer) {}
    int32_t onNotify(int32_t) override { return answer_; }

  private:
    int32_t answer_;
};

// Only the low 16 bits of SoNotify's answer count.
TEST_P(NotifyAnswers, OnlyTheLowSixteenBitsPause) {
    MemoryFile file(gemFile(monoHeader(8, 3), {0x01, 0x81, 0x01}));
    AnswerWith listener(GetParam().answer);
    Stream stream(module(), file, &listener);
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.read().rows, GetParam().pauses ? 1u : 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NotifyAnswers,
    testing::Values(AnswerCase{0, false}, AnswerCase{1, true}, AnswerCase{-1, true},
                    AnswerCase{0x8000, true}, AnswerCase{0x10000, false},
                    AnswerCase{static_cast<int32_t>(0xFFFF0000), false}, AnswerCase{0x10001, true}),
    [](const testing::TestParamInfo<AnswerCase> &info) {
        return "Answer" + std::to_string(static_cast<uint32_t>(info.param.answer));
    });

// The answer to NotifyImageDone is ignored: the stream is over, and a further read does nothing.
TEST_F(HostServices, AnAnswerToImageDoneChangesNothing) {
    MemoryFile file(gemFile(monoHeader(8, 2), {0x01, 0x81}));
    AnswerWith pauseAlways(1);
    Stream stream(module(), file, &pauseAlways);
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.read().rows, 1u);
    EXPECT_EQ(stream.read().rows, 1u);
    EXPECT_TRUE(stream.imageDone());
    stream.clearCalls();
    file.clearCalls();
    EXPECT_EQ(stream.read().status, 0);
    EXPECT_TRUE(stream.calls().empty());
    EXPECT_TRUE(file.calls().empty());
}

} // namespace
