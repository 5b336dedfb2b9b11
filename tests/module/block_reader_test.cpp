// The block reader as a host sees it: whole aligned blocks through Read, 0xFF past the end of the
// file, and VwStreamTell / VwStreamSeek exact to the byte, also after the end was reached.
//
// The fixtures are "step files": monochrome, 8 pixels wide, each row coded as one solid run of
// one byte. Past the end of the file every byte, 0xFF, is a solid run as well, so row k always
// starts at file offset 16 + k and every position is a row boundary.
#include "module_fixtures.h"

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::FileCall;
using gemimg::testhost::FileOp;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

uint8_t stepItem(std::size_t row) {
    return row % 3 == 0 ? 0x81 : 0x01; // delivered as 0x00 and 0xFF
}

Bytes stepFile(std::size_t dataRows, uint16_t height) {
    Bytes data(dataRows);
    for (std::size_t k = 0; k < dataRows; ++k)
        data[k] = stepItem(k);
    return gemFile(monoHeader(8, height), data);
}

Rows stepRows(std::size_t dataRows, std::size_t height) {
    Rows rows;
    for (std::size_t k = 0; k < height; ++k)
        rows.push_back({k < dataRows && stepItem(k) == 0x01 ? uint8_t(0xFF) : uint8_t(0x00)});
    return rows;
}

class BlockReader : public ModuleTest {};

TEST_F(BlockReader, AShortFileIsOneReadThenEveryByteIsFF) {
    const Bytes file = stepFile(4, 60); // 20 bytes
    MemoryFile memory(file);
    Pauser pauser(1);
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    for (uint32_t k = 1; k <= 60; ++k) {
        ASSERT_EQ(stream.read().rows, 1u);
        EXPECT_EQ(stream.save().position, 16 + k) << "after row " << k;
    }
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(rowsOf(stream), stepRows(4, 60));
    ASSERT_EQ(memory.readCount(), 1u);
    EXPECT_EQ(memory.calls().back().delivered, 20u);
    EXPECT_EQ(memory.seekOffsets(), std::vector<uint32_t>{0});
}

// The position stays exact far past the end, where a 16-bit count would have run out.
TEST_F(BlockReader, TellStaysExactFortyThousandBytesPastTheEnd) {
    const Bytes file = stepFile(100, 40100);
    MemoryFile memory(file);
    Pauser pauser(0, {40050});
    Stream stream(module(), memory, &pauser, {.recordCalls = true, .recordRows = true});
    ASSERT_TRUE(openAndSection(stream));
    EXPECT_EQ(stream.read().rows, 40050u);
    EXPECT_EQ(stream.save().position, 16u + 40050u);
    stream.readAll();
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(stream.save().position, 16u + 40100u);
    EXPECT_EQ(rowsOf(stream), stepRows(100, 40100));
    EXPECT_EQ(memory.readCount(), 1u);
}

class EndOfFile : public ModuleTest, public testing::WithParamInterface<std::size_t> {};

// A file that ends on a block boundary is found to end by a Read that delivers nothing. Seeks
// into the file still succeed afterwards; a seek past the end fails but leaves the reader at
// the target, reading 0xFF.
TEST_P(EndOfFile, SeeksBackIntoTheFileAfterTheEnd) {
    const std::size_t size = GetParam();
    const std::size_t dataRows = size - 16;
    const auto height = static_cast<uint16_t>(dataRows + 50);
    const Bytes file = stepFile(dataRows, height);
    const Rows expected = stepRows(dataRows, height);
    MemoryFile memory(file);
    const std::set<uint32_t> pauses = {10, uint32_t(dataRows - 5), uint32_t(dataRows + 20)};
    Pauser pauser(0, pauses);
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    std::vector<std::pair<SaveData, uint32_t>> saved;
    for (uint32_t rows : pauses) {
        stream.read();
        ASSERT_EQ(stream.rowsDelivered(), rows);
        saved.push_back({stream.save(), rows});
        EXPECT_EQ(saved.back().first.position, 16 + rows);
    }
    stream.readAll();
    ASSERT_TRUE(stream.imageDone());
    std::vector<uint32_t> blocks;
    for (uint32_t offset = 0; offset <= size; offset += 4096)
        blocks.push_back(offset);
    EXPECT_EQ(memory.readOffsets(), blocks);

    for (const auto &[save, rows] : saved) {
        SCOPED_TRACE("restored to row " + std::to_string(rows));
        stream.clearCalls();
        const bool insideFile = save.position < size;
        EXPECT_EQ(stream.restore(save), insideFile ? VwOk : VwNotHandled);
        EXPECT_EQ(stream.save().position, save.position);
        stream.readAll();
        EXPECT_EQ(rowsOf(stream), suffix(expected, rows));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EndOfFile, testing::Values(std::size_t{4096}, std::size_t{8192}),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return "Bytes" + std::to_string(info.param);
                         });

// A short last block was already found short: seeking back into it or into earlier blocks works.
TEST_F(BlockReader, SeeksBackIntoAShortFileAfterTheEnd) {
    const Bytes file = stepFile(5000, 5100);
    const Rows expected = stepRows(5000, 5100);
    const SavingDecode decode = decodeSavingEveryRow(module(), file);
    ASSERT_EQ(decode.rows, expected);
    MemoryFile memory(file);
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    stream.readAll();
    for (std::size_t b : {std::size_t{3}, std::size_t{4500}, std::size_t{5050}}) {
        stream.clearCalls();
        EXPECT_EQ(stream.restore(decode.boundaries[b].save), VwOk) << "boundary " << b;
        stream.readAll();
        EXPECT_EQ(rowsOf(stream), suffix(expected, b)) << "boundary " << b;
    }
}

// Returning to a position in the block already held reads nothing; the host's file is only put
// back where the block ends.
TEST_F(BlockReader, SeekInsideTheHeldBlockOnlyRestoresTheFilePosition) {
    const Bytes file = stepFile(184, 200);
    MemoryFile memory(file);
    Pauser pauser(0, {10, 50});
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    stream.read();
    const SaveData atTen = stream.save();
    stream.read();
    memory.clearCalls();
    stream.clearCalls();
    EXPECT_EQ(stream.restore(atTen), VwOk);
    ASSERT_EQ(memory.calls().size(), 1u);
    EXPECT_EQ(memory.calls()[0].op, FileOp::Seek);
    EXPECT_EQ(memory.calls()[0].offset, 4096u);
    stream.readAll();
    EXPECT_EQ(memory.readCount(), 0u);
    EXPECT_EQ(rowsOf(stream), suffix(stepRows(184, 200), 10));
}

// From block 0, position 5000 is byte 904 of the block at 4096.
TEST_F(BlockReader, SeekToAnotherBlockReadsThatBlock) {
    const Bytes file = stepFile(10000, 10000);
    const Rows expected = stepRows(10000, 10000);
    SaveData at5000;
    {
        MemoryFile memory(file);
        Pauser pauser(0, {4984});
        Stream stream(module(), memory, &pauser);
        ASSERT_TRUE(openAndSection(stream));
        stream.read();
        at5000 = stream.save();
        ASSERT_EQ(at5000.position, 5000u);
    }
    MemoryFile memory(file);
    Stream stream(module(), memory);
    ASSERT_TRUE(openAndSection(stream));
    memory.clearCalls();
    stream.clearCalls();
    EXPECT_EQ(stream.restore(at5000), VwOk);
    ASSERT_EQ(memory.calls().size(), 2u);
    EXPECT_EQ(memory.calls()[0].op, FileOp::Seek);
    EXPECT_EQ(memory.calls()[0].offset, 4096u);
    EXPECT_EQ(memory.calls()[1].op, FileOp::Read);
    EXPECT_EQ(memory.calls()[1].offset, 4096u);
    EXPECT_EQ(memory.calls()[1].requested, 4096u);
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), suffix(expected, 4984));
}

// A target past the data in a block that holds none fails, yet the reader then stands at the
// target as at the end of the file: tell reports it and reading goes on from it with 0xFF.
TEST_F(BlockReader, AFailedSeekLeavesTellAndReadsAgreeing) {
    const Bytes file = stepFile(184, 300); // 200 bytes
    const Rows expected = stepRows(184, 300);
    MemoryFile memory(file);
    Pauser pauser(0, {10, 250});
    Stream stream(module(), memory, &pauser);
    ASSERT_TRUE(openAndSection(stream));
    stream.read();
    const SaveData atTen = stream.save();
    stream.read();
    SaveData farAway = stream.save(); // 250 rows delivered, at 266
    farAway.position = 10000;
    stream.clearCalls();
    EXPECT_EQ(stream.restore(farAway), VwNotHandled);
    EXPECT_EQ(stream.save().position, 10000u);
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), Rows(50, Bytes{0x00}));
    EXPECT_EQ(stream.save().position, 10050u);

    stream.clearCalls();
    EXPECT_EQ(stream.restore(atTen), VwOk);
    stream.readAll();
    EXPECT_EQ(rowsOf(stream), suffix(expected, 10));
}

// A position inside the last, short block but past its data is a real row boundary: returning
// there succeeds and 0xFF follows.
TEST_F(BlockReader, SeekPastTheDataInsideTheLastBlockSucceeds) {
    const Bytes file = stepFile(184, 300);
    const SavingDecode decode = decodeSavingEveryRow(module(), file);
    const Boundary &pastEnd = decode.boundaries.at(250);
    ASSERT_EQ(pastEnd.save.position, 266u);
    int16_t status = 0;
    EXPECT_EQ(rowsAfterRestore(module(), file, pastEnd.save, &status), Rows(50, Bytes{0x00}));
    EXPECT_EQ(status, VwOk);
}

} // namespace
