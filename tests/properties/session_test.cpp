// The picture session reads the rows a host drives out of the module itself, however it reads
// them: straight through, a row at a time, a few rows per call, or while the file arrives in
// pieces; and a cut file's data end is found in the same row every way.
#include "property_test_base.h"

#include <gemimg/picture/session.h>
#include <gemimg/testhost/decode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace pic = gemimg::picture;
using namespace gemimg::properties;
using Rows = std::vector<std::vector<uint8_t>>;

constexpr uint32_t kSeeds = 5;

// Keeps every row at its index, and how often each index came.
class KeepingSink final : public pic::RowSink {
  public:
    Rows rows;
    std::vector<uint32_t> arrivals;
    uint32_t stopAfter = UINT32_MAX;

    bool row(uint32_t index, std::span<const uint8_t> delivered) override {
        if (rows.size() <= index) {
            rows.resize(index + 1);
            arrivals.resize(index + 1);
        }
        rows[index].assign(delivered.begin(), delivered.end());
        ++arrivals[index];
        return --stopAfter > 0;
    }
};

enum class Way {
    Straight,
    Watched,
    ThreeAtATime,
    Arriving1,
    Arriving700,
    Arriving5000,
    Passing1,
    Passing700,
};
constexpr Way kWays[] = {Way::Straight,    Way::Watched,      Way::ThreeAtATime, Way::Arriving1,
                         Way::Arriving700, Way::Arriving5000, Way::Passing1,     Way::Passing700};

const char *nameOf(Way way) {
    switch (way) {
    case Way::Straight:
        return "straight";
    case Way::Watched:
        return "watched";
    case Way::ThreeAtATime:
        return "three at a time";
    case Way::Arriving1:
        return "arriving a byte at a time";
    case Way::Arriving700:
        return "arriving 700 bytes at a time";
    case Way::Arriving5000:
        return "arriving 5000 bytes at a time";
    case Way::Passing1:
        return "arriving a byte at a time, only the bytes still needed kept";
    case Way::Passing700:
        return "arriving 700 bytes at a time, only the bytes still needed kept";
    }
    return "";
}

struct Outcome {
    pic::SessionState state = pic::SessionState::Empty;
    Rows rows; // the rows known to be the file's own, in order
    uint32_t dataEnd = 0;
    bool eachOnce = true; // no row of the file's own came twice
};

Outcome readWay(const gemimg::host::Module &module, std::span<const uint8_t> bytes, Way way) {
    KeepingSink sink;
    Outcome out;
    pic::SessionOptions options;
    options.force = true;
    options.watchEachRow = way != Way::Straight;
    // The rows the test host's decode gets, which asks for no more planes than the default.
    options.planes = pic::PlanePreference::Module;
    const std::size_t piece = way == Way::Arriving1 || way == Way::Passing1       ? 1
                              : way == Way::Arriving700 || way == Way::Passing700 ? 700
                              : way == Way::Arriving5000                          ? 5000
                                                                                  : 0;
    // Bytes that arrive, all kept or only those the session still needs.
    const auto readArriving = [&](auto &input, auto start, auto letGo) {
        pic::PictureSession session(module.routines(), input, options);
        bool opened = false;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            input.append(bytes.subspan(at, std::min(piece, bytes.size() - at)));
            if (!opened && input.size() >= pic::PictureSession::headerBytesNeeded(start(input))) {
                opened = true;
                if (session.open() != pic::SessionState::Reading) break;
            }
            if (opened) session.read(sink);
            letGo(input, session);
            // While bytes arrive, only rows of the file's own are ever handed on.
            if (sink.rows.size() > session.rowsOfTheFile() + 0u &&
                session.state() == pic::SessionState::Reading)
                out.eachOnce = false;
        }
        input.markComplete();
        if (!opened) session.open();
        while (session.state() == pic::SessionState::Reading && session.read(sink) > 0)
            letGo(input, session);
        out.state = session.state();
        out.dataEnd = session.dataEndRow();
        const uint32_t own = session.rowsOfTheFile();
        for (uint32_t i = 0; i < own && i < sink.arrivals.size(); ++i)
            if (sink.arrivals[i] != 1) out.eachOnce = false;
        sink.rows.resize(std::min<std::size_t>(sink.rows.size(), own));
    };
    if (piece == 0) {
        pic::BytesInput input(bytes);
        pic::PictureSession session(module.routines(), input, options);
        if (session.open() == pic::SessionState::Reading) {
            const uint32_t most = way == Way::ThreeAtATime ? 3 : 0;
            while (session.state() == pic::SessionState::Reading && session.read(sink, most) > 0) {
            }
        }
        out.state = session.state();
        out.dataEnd = session.dataEndRow();
        sink.rows.resize(std::min<std::size_t>(sink.rows.size(), session.rowsOfTheFile()));
    } else if (way == Way::Passing1 || way == Way::Passing700) {
        pic::PassingInput input;
        readArriving(
            input, [](const pic::PassingInput &in) { return in.start(); },
            [](pic::PassingInput &in, const pic::PictureSession &session) {
                const pic::PictureSession::BytesStillNeeded needed = session.bytesStillNeeded();
                in.keepOnly(needed.head, needed.from);
            });
    } else {
        pic::ArrivingInput input;
        readArriving(
            input, [](const pic::ArrivingInput &in) { return in.bytes(); },
            [](pic::ArrivingInput &, const pic::PictureSession &) {});
    }
    out.rows = std::move(sink.rows);
    return out;
}

class Session : public PropertyTest {};

TEST_P(Session, EveryWayOfReadingGivesTheModulesRowsAndTheSameDataEnd) {
    for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
        const RandomFile file = randomFile(GetParam(), seed, {60, 16, true});
        SCOPED_TRACE(file.description);
        const gemimg::testhost::DecodedImage direct =
            gemimg::testhost::decodeAll(module(), file.bytes);
        const Outcome straight = readWay(module(), file.bytes, Way::Straight);
        ASSERT_TRUE(straight.state == pic::SessionState::Done ||
                    straight.state == pic::SessionState::DataRanOut);
        // Read straight through, every row the module delivers is handed on.
        if (straight.state == pic::SessionState::Done) {
            ASSERT_EQ(straight.rows, direct.rows);
        } else {
            ASSERT_GE(straight.dataEnd, 1u);
            ASSERT_TRUE(
                std::equal(straight.rows.begin(), straight.rows.end(), direct.rows.begin()));
        }
        for (const Way way : kWays) {
            SCOPED_TRACE(nameOf(way));
            const Outcome got = readWay(module(), file.bytes, way);
            EXPECT_EQ(got.state, straight.state);
            EXPECT_EQ(got.dataEnd, straight.dataEnd);
            EXPECT_EQ(got.rows, straight.rows);
            EXPECT_TRUE(got.eachOnce);
        }
    }
}

GEMIMG_FILE_KINDS(Session);

// A sink that stops the reading gets no more rows, and the session hands on the rest later.
TEST_F(Session, ASinkThatStopsGetsNoMoreRows) {
    const RandomFile file = randomFile(fileKinds().front(), 3, {40, 12, false});
    pic::BytesInput input(file.bytes);
    pic::PictureSession session(module().routines(), input);
    ASSERT_EQ(session.open(), pic::SessionState::Reading);
    KeepingSink sink;
    sink.stopAfter = 2;
    EXPECT_EQ(session.read(sink), 1u);
    EXPECT_EQ(sink.rows.size(), 2u); // the row that said stop was the second
}

// An input whose reads fail part of the way is a failure saying where, never a picture of the
// bytes the module makes up for the missing ones.
class FailingInput final : public pic::PictureInput {
  public:
    FailingInput(std::span<const uint8_t> bytes, uint64_t failAt)
        : bytes_(bytes), failAt_(failAt) {}
    uint64_t size() const override { return bytes_.size(); }
    uint32_t readAt(uint64_t offset, uint8_t *buffer, uint32_t count) override {
        const uint64_t end = std::min<uint64_t>({offset + count, bytes_.size(), failAt_});
        const uint32_t n = end > offset ? static_cast<uint32_t>(end - offset) : 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
        if (offset + count > failAt_ && failAt_ < bytes_.size()) failed_ = true;
        return n;
    }
    std::string failure() const override { return failed_ ? "Input/output error" : ""; }

  private:
    std::span<const uint8_t> bytes_;
    uint64_t failAt_;
    bool failed_ = false;
};

TEST_F(Session, AFailedReadIsAFailureSayingWhere) {
    // 80 monochrome rows of 250 bytes, each one bit string: the data takes five 4096-byte blocks.
    std::vector<uint8_t> bytes = {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0x07, 0xD0, 0, 80};
    for (int row = 0; row < 80; ++row) {
        bytes.insert(bytes.end(), {0x80, 250});
        for (int i = 0; i < 250; ++i)
            bytes.push_back(static_cast<uint8_t>(row * 31 + i));
    }
    const RandomFile file{{}, {}, bytes, {}, ""};
    for (const uint64_t failAt : {uint64_t{4096}, uint64_t{4500}}) {
        SCOPED_TRACE("failing from byte " + std::to_string(failAt));
        FailingInput input(file.bytes, failAt);
        pic::PictureSession session(module().routines(), input);
        ASSERT_EQ(session.open(), pic::SessionState::Reading);
        KeepingSink sink;
        session.read(sink);
        EXPECT_EQ(session.state(), pic::SessionState::Failed);
        EXPECT_EQ(session.error(), pic::SessionError::Read);
        EXPECT_EQ(session.message(),
                  "reading at byte " + std::to_string(failAt) + " failed: Input/output error");
    }
}

TEST_F(Session, AFileThatIsNoGemImageIsRefusedUnlessForced) {
    const std::vector<uint8_t> text(100, 'x');
    pic::BytesInput input(text);
    pic::PictureSession refused(module().routines(), input);
    EXPECT_EQ(refused.open(), pic::SessionState::Refused);
    EXPECT_EQ(refused.message().rfind("not a GEM raster image: its version word is", 0), 0u);
    pic::SessionOptions options;
    options.force = true;
    pic::PictureSession forced(module().routines(), input, options);
    EXPECT_EQ(forced.open(), pic::SessionState::Reading);
}

} // namespace
