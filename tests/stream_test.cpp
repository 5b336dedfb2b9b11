/*
 * Drives the module one call at a time through Stream and checks the output calls it makes, where
 * it pauses and how it resumes. Each test encodes the same small picture into a MemoryFile, opens
 * a Stream on it, calls section() and then reads. That order is itself under test: a call out of
 * turn has to throw HostError. A listener that pauses after each row makes single rows, and the
 * boundaries between them, observable.
 */
#include "support/gem_writer.h"
#include "support/module_test.h"

#include <gemimg/host/host_error.h>
#include <gemimg/testhost/memory_file.h>
#include <gemimg/testhost/stream.h>

#include <algorithm>

namespace {

namespace ts = gemimg::testsupport;
using gemimg::host::HostError;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::OutputCall;
using gemimg::testhost::Stream;
using gemimg::testhost::StreamListener;
using Bytes = std::vector<uint8_t>;

// Four rows of width 16 that differ, so a row out of place shows.
ts::GemImage fourRows() {
    // Row i holds the bytes i and 0xF0 | i, so row 2 is 02 F2. The module delivers this layout
    // with its bits inverted: row 0, 00 F0, arrives as FF 0F.
    ts::GemImage image{ts::headerFor(ts::Layout::Mono, 16, 4, 1), {}};
    for (uint8_t i = 0; i < 4; ++i)
        image.rows.push_back(ts::byteRow({i, uint8_t(0xF0 | i)}));
    return image;
}

class PauseAfterEveryRow : public StreamListener {
  public:
    // A nonzero answer asks for a pause. NotifyImageDone gets 0, but it replaces the row notice
    // after the last row, so nothing is left to read by then.
    int32_t onNotify(int32_t kind) override { return kind == NotifyRowDone ? 1 : 0; }
};

class StreamTest : public ModuleTest {};

TEST_F(StreamTest, EveryOutputCallCarriesTheStreamsUserWords) {
    MemoryFile file(ts::encodeFile(fourRows()));
    // The stray call counter is static and shared by all streams of the process, so the test
    // compares it with its earlier value and not with zero.
    const uint64_t strayBefore = Stream::strayCallCount();
    Stream stream(module(), file);
    ASSERT_EQ(stream.open().status, VwOk);
    stream.section();
    stream.readAll();

    const auto [user1, user2] = stream.userWords();
    // With no calls recorded, the loop below would pass without checking anything.
    ASSERT_FALSE(stream.calls().empty());
    for (const OutputCall &call : stream.calls()) {
        EXPECT_EQ(call.user1, user1) << "call id " << call.id;
        EXPECT_EQ(call.user2, user2) << "call id " << call.id;
    }
    EXPECT_EQ(Stream::strayCallCount(), strayBefore);
}

TEST_F(StreamTest, RecordsTheCallSequenceWithArguments) {
    MemoryFile file(ts::encodeFile(fourRows()));
    Stream stream(module(), file);
    ASSERT_EQ(stream.open().status, VwOk);
    stream.section();
    stream.readAll();

    std::vector<int32_t> ids;
    for (const OutputCall &call : stream.calls())
        ids.push_back(call.id);
    // One section, one header, then a row and a notice for each of the four rows: ten calls, the
    // row calls at the even indexes from 2 to 8.
    EXPECT_EQ(ids, (std::vector<int32_t>{SoIdSectionStart, SoIdImageHeader, SoIdImageRow,
                                         SoIdNotify, SoIdImageRow, SoIdNotify, SoIdImageRow,
                                         SoIdNotify, SoIdImageRow, SoIdNotify}));
    EXPECT_EQ(stream.calls()[0].args, (std::vector<uint32_t>{KindBitmap, 0, 0}));
    EXPECT_EQ(stream.calls()[1].bytes.size(), sizeof(ImageHeader));
    EXPECT_EQ(stream.calls()[2].bytes, (Bytes{0xFF, 0x0F}));
    EXPECT_EQ(stream.calls()[3].args, (std::vector<uint32_t>{NotifyRowDone, 0}));
    // The fourth row is followed by NotifyImageDone alone, with no NotifyRowDone before it.
    EXPECT_EQ(stream.calls().back().args, (std::vector<uint32_t>{NotifyImageDone, 0}));
    EXPECT_TRUE(stream.imageDone());
    EXPECT_EQ(stream.rowBytes(), 2u);
}

TEST_F(StreamTest, PausingListenerGetsOneRowPerRead) {
    MemoryFile file(ts::encodeFile(fourRows()));
    PauseAfterEveryRow pause;
    Stream stream(module(), file, &pause);
    ASSERT_EQ(stream.open().status, VwOk);
    stream.section();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stream.read().rows, 1u) << "read " << i;
    EXPECT_TRUE(stream.imageDone());
    // A read after the end of the image is allowed and delivers no rows.
    EXPECT_EQ(stream.read().rows, 0u);
}

// Remember every row boundary, then return to each and read on: the same rows follow.
TEST_F(StreamTest, RestoringASavedBoundaryResumesThere) {
    const ts::GemImage image = fourRows();
    const ts::Rows expected = ts::expectedRows(image);
    MemoryFile file(ts::encodeFile(image));
    PauseAfterEveryRow pause;
    Stream stream(module(), file, &pause, {.recordCalls = true, .recordRows = true});
    ASSERT_EQ(stream.open().status, VwOk);
    stream.section();
    // The first boundary is saved before any row is read and one more after each read, which makes
    // five for four rows.
    std::vector<SaveData> boundaries{stream.save()};
    while (!stream.imageDone()) {
        stream.read();
        boundaries.push_back(stream.save());
    }

    // The last boundary is left out, as no row follows it. From boundary 2, for example, rows 2
    // and 3 are expected.
    for (std::size_t b = 0; b + 1 < boundaries.size(); ++b) {
        // Without this, rows recorded before the restore would be counted among those that follow
        // it.
        stream.clearCalls();
        EXPECT_EQ(stream.restore(boundaries[b]), VwOk);
        stream.readAll();
        ts::Rows rows;
        for (const OutputCall &call : stream.calls())
            if (call.id == SoIdImageRow) rows.push_back(call.bytes);
        EXPECT_EQ(rows, ts::Rows(expected.begin() + static_cast<std::ptrdiff_t>(b), expected.end()))
            << "from boundary " << b;
    }
}

TEST_F(StreamTest, UninstalledNotifyNeverPauses) {
    MemoryFile file(ts::encodeFile(fourRows()));
    PauseAfterEveryRow pause;
    // SoIdNotify is missing from the installed calls, so the listener is not asked and a single
    // read delivers all four rows.
    Stream stream(module(), file, &pause,
                  {.installIds = {SoIdSectionStart, SoIdImageHeader, SoIdImageRow}});
    ASSERT_EQ(stream.open().status, VwOk);
    stream.section();
    EXPECT_EQ(stream.read().rows, 4u);
}

TEST_F(StreamTest, MisuseIsAnErrorNotACrash) {
    MemoryFile file(ts::encodeFile(fourRows()));
    Stream stream(module(), file);
    EXPECT_THROW(stream.read(), HostError);
    EXPECT_THROW(stream.section(), HostError);
    EXPECT_THROW(stream.save(), HostError);
    EXPECT_THROW(stream.close(), HostError);

    // A refused open leaves the stream unopened: section() still throws, and a later open on the
    // same stream can succeed.
    EXPECT_EQ(stream.open(1512).status, VwNotHandled);
    EXPECT_THROW(stream.section(), HostError);

    ASSERT_EQ(stream.open().status, VwOk);
    EXPECT_THROW(stream.open(), HostError);
    EXPECT_THROW(stream.read(), HostError) << "rows before section";
    stream.section();
    stream.close();
    // After close() the stream again rejects calls that need an open file, restoring a position
    // included.
    EXPECT_THROW(stream.restore(SaveData{}), HostError);
    EXPECT_THROW(stream.read(), HostError);
}

TEST_F(StreamTest, RefusedOpenLeavesTheFormatInfoUnwritten) {
    MemoryFile file(ts::encodeFile(fourRows()));
    Stream stream(module(), file);
    const gemimg::testhost::OpenResult refused = stream.open(1512);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&refused.info);
    // Every byte of the structure has to hold the fill value, so a single field written by the
    // refused open fails the test.
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof refused.info,
                            [](uint8_t b) { return b == gemimg::testhost::kUnwrittenByte; }));
    const gemimg::testhost::OpenResult accepted = stream.open();
    EXPECT_STREQ(accepted.info.name, "GEM Bitmap (IMG)");
}

} // namespace
