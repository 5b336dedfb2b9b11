/*
 * Tests the two host files, one in memory and one on disk, mostly through the C record each hands
 * out. The memory file is first checked against fixed numbers: what a read delivers and reports,
 * how the offset moves, what the log holds and how chosen misbehaviour shows. It then serves as
 * the reference for the disk file, which must give the same results for the same seeks and reads.
 */
#include <gemimg/host/host_error.h>
#include <gemimg/testhost/disk_file.h>
#include <gemimg/testhost/memory_file.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace {

using gemimg::testhost::FileOp;
using gemimg::testhost::HostFileBase;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::MemoryFileBehaviour;
using Bytes = std::vector<uint8_t>;

// Byte i holds i modulo 256, so the content repeats: bytes 0, 256 and 4096 are all 0.
Bytes counting(std::size_t n) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// Calls the C record the way the module does.
struct ReadBack {
    // count is what the host reported and can exceed the size of bytes: the Oversized case reports
    // 5000 for a buffer of 80. Don't use it as an index without a check.
    int32_t result;
    uint32_t count;
    Bytes bytes;
};

// Reads from the current offset, so successive calls continue one another. countRead starts at the
// requested count, which means a Read that never wrote it would pass for a full one. The whole
// buffer is returned, filler included: a count of 0 gives 16 bytes of 0xEE.
ReadBack readThrough(HostFileBase &file, uint32_t count) {
    HostFile *record = file.hostFile();
    Bytes buffer(count + 16, 0xEE); // the tail shows any byte written past count
    uint32_t countRead = count;
    const int32_t result = record->Read(record, buffer.data(), count, &countRead);
    return {result, countRead, buffer};
}

// Origin 0 makes the offset absolute. The result is dropped, so tests notice a failed seek by the
// offsets that follow.
void seekThrough(HostFileBase &file, uint32_t offset) {
    HostFile *record = file.hostFile();
    record->Seek(record, 0, offset);
}

TEST(MemoryFile, ReadsFromTheSoughtOffsetAndLogsEachCall) {
    MemoryFile file(counting(10));
    // From offset 4 of 10 bytes, 6 remain, so a request for 4096 brings the values 4 to 9 and the
    // seventh byte is still filler. The second read, at offset 10, succeeds with a count of 0 and
    // is logged too, making three calls with the seek.
    seekThrough(file, 4);
    const ReadBack first = readThrough(file, 4096);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.count, 6u);
    EXPECT_EQ(Bytes(first.bytes.begin(), first.bytes.begin() + 7), (Bytes{4, 5, 6, 7, 8, 9, 0xEE}));
    const ReadBack second = readThrough(file, 4096);
    EXPECT_EQ(second.count, 0u);

    ASSERT_EQ(file.calls().size(), 3u);
    EXPECT_EQ(file.calls()[0].op, FileOp::Seek);
    EXPECT_EQ(file.seekOffsets(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(file.readOffsets(), (std::vector<uint32_t>{4, 10}));
    EXPECT_EQ(file.calls()[1].requested, 4096u);
    EXPECT_EQ(file.calls()[1].delivered, 6u);
    EXPECT_EQ(file.readCount(), 2u);
    EXPECT_EQ(file.seekCount(), 1u);
}

TEST(MemoryFile, SeekWithAnotherOriginIsLoggedAndRefused) {
    MemoryFile file(counting(10));
    HostFile *record = file.hostFile();
    // A refused seek must leave the offset where it was, yet appear in the log with the origin it
    // was given.
    EXPECT_NE(record->Seek(record, 1, 3), 0);
    EXPECT_EQ(file.offset(), 0u);
    ASSERT_EQ(file.seekCount(), 1u);
    EXPECT_EQ(file.calls()[0].origin, 1u);
}

// Reported and delivered counts are separate because a misbehaving host may claim more bytes than
// it wrote; the offset follows the delivered ones.
struct BehaviourCase {
    const char *name;
    MemoryFileBehaviour behaviour;
    uint32_t firstCount;
    uint32_t firstDelivered;
    int32_t firstResult;
    uint32_t offsetAfter;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// BehaviourCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BehaviourCase &c, std::ostream *out) {
    *out << c.name;
}

class MemoryFileBehaviours : public testing::TestWithParam<BehaviourCase> {};

TEST_P(MemoryFileBehaviours, ShapeWhatTheFirstReadReports) {
    const BehaviourCase &c = GetParam();
    MemoryFile file(counting(100), c.behaviour);
    const ReadBack got = readThrough(file, 64);
    EXPECT_EQ(got.count, c.firstCount);
    EXPECT_EQ(got.result, c.firstResult);
    EXPECT_EQ(file.calls()[0].delivered, c.firstDelivered);
    EXPECT_EQ(file.offset(), c.offsetAfter);
    // Checks against the delivered count, as the reported one may lie far outside the buffer. With
    // at most 64 delivered, the index after them falls within the 16 filler bytes.
    for (uint32_t i = 0; i < c.firstDelivered; ++i)
        ASSERT_EQ(got.bytes[i], i);
    EXPECT_EQ(got.bytes[c.firstDelivered], 0xEE) << "nothing past the delivered bytes";
}

// Each case reads 64 of 100 bytes. With maxBytesPerRead at 10 the count, the delivery and the
// offset all become 10; with reportedCount at 5000 only the count changes. The names become parts
// of test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryFileBehaviours,
    testing::Values(BehaviourCase{"Plain", {}, 64, 64, 0, 64},
                    BehaviourCase{"ShortReads", {.maxBytesPerRead = 10}, 10, 10, 0, 10},
                    BehaviourCase{"Oversized", {.reportedCount = 5000}, 5000, 64, 0, 64},
                    BehaviourCase{"AllOnes", {.reportedCount = 0xFFFFFFFF}, 0xFFFFFFFF, 64, 0, 64},
                    BehaviourCase{"Failing", {.failFromRead = 0}, 0, 0, -1, 0}),
    [](const testing::TestParamInfo<BehaviourCase> &info) { return info.param.name; });

// Reads are numbered from 0, so the first succeeds and the second fails. Seeking back to the start
// does not end the failures.
TEST(MemoryFile, FailuresStartAtTheChosenRead) {
    MemoryFile file(counting(100), {.failFromRead = 1});
    EXPECT_EQ(readThrough(file, 8).count, 8u);
    EXPECT_EQ(readThrough(file, 8).count, 0u);
    seekThrough(file, 0);
    EXPECT_EQ(readThrough(file, 8).result, -1);
}

class DiskFileTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("gemimg_disk_file_" + std::to_string(::getpid()) + ".bin");
        // Both temporaries live until the semicolon: the bytes outlast the write, and the stream
        // is then closed, so the file is complete before a test opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char *>(counting(5000).data()), 5000);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

TEST_F(DiskFileTest, ReadsLikeTheMemoryFile) {
    gemimg::testhost::DiskFile disk(path_.string());
    MemoryFile memory(counting(5000));
    // The casts give the braced list one element type, which the loop cannot deduce from two
    // different pointer types.
    for (HostFileBase *file :
         {static_cast<HostFileBase *>(&disk), static_cast<HostFileBase *>(&memory)})
        seekThrough(*file, 4096);
    const ReadBack fromDisk = readThrough(disk, 4096);
    const ReadBack fromMemory = readThrough(memory, 4096);
    // 5000 - 4096 = 904 bytes remain. Comparing the whole buffers also covers the filler after
    // them.
    EXPECT_EQ(fromDisk.count, 904u);
    EXPECT_EQ(fromDisk.count, fromMemory.count);
    EXPECT_EQ(fromDisk.bytes, fromMemory.bytes);
    // The log holds the offset the caller asked for, and no entry for reading ahead.
    EXPECT_EQ(disk.readOffsets(), (std::vector<uint32_t>{4096}));
}

// The disk file reads ahead in windows of its own; whatever the order and size of the reads,
// each must bring what the memory file brings, ending at the same place.
TEST(DiskFileReadAhead, AnyReadBringsWhatTheMemoryFileBrings) {
    constexpr std::size_t kSize = 200000;
    Bytes content(kSize);
    // With counting(), a window wrong by 256 bytes would go unnoticed. Here offset 1 gives 1 * 31
    // = 31, while offset 257 gives (257 ^ 1) * 31 = 7936, which is 0 as a byte.
    for (std::size_t i = 0; i < kSize; ++i) // differs at every offset, also 256 apart
        content[i] = static_cast<uint8_t>((i ^ (i >> 8) ^ (i >> 16)) * 31);
    const auto path = std::filesystem::temp_directory_path() /
                      ("gemimg_read_ahead_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), kSize);
    struct Read {
        uint32_t offset;
        uint32_t count;
    };
    {
        gemimg::testhost::DiskFile disk(path.string()); // closed before the file is removed
        MemoryFile memory(content);
        // One pair of files serves all the reads, so each meets whatever window the earlier ones
        // left. They run on in sequence, jump back, cross 65536 (65436 to 69532), pass the end
        // (196000 has 4000 bytes left, 199999 has one), start beyond it and ask for nothing.
        for (const Read read :
             {Read{0, 4096}, Read{4096, 4096}, Read{65536 - 100, 4096}, Read{8192, 4096},
              Read{196000, 4096}, Read{250000, 10}, Read{1000, 100000}, Read{131072, 0},
              Read{199999, 4096}, Read{65536, 65536}, Read{0, 1}}) {
            SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.count));
            seekThrough(disk, read.offset);
            seekThrough(memory, read.offset);
            const ReadBack fromDisk = readThrough(disk, read.count);
            const ReadBack fromMemory = readThrough(memory, read.count);
            EXPECT_EQ(fromDisk.result, fromMemory.result);
            EXPECT_EQ(fromDisk.count, fromMemory.count);
            EXPECT_EQ(fromDisk.bytes, fromMemory.bytes);
            // Reading ahead must not show in the offset, or the next read without a seek would
            // start in the wrong place.
            EXPECT_EQ(disk.offset(), memory.offset());
        }
    }
    std::filesystem::remove(path);
}

TEST(DiskFile, MissingFileNamesThePath) {
    try {
        gemimg::testhost::DiskFile file("/nonexistent/gemimg.img");
        // FAIL records the failure and returns; it does not throw by default, so the handler below
        // cannot swallow it.
        FAIL() << "opened a missing file";
    } catch (const gemimg::host::HostError &error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/gemimg.img"), std::string::npos);
    }
}

} // namespace
