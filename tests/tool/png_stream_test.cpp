// The PNG writer's row stream, inflated by zlib: whatever mix of rows zlib compresses and rows
// written as copies, the stream holds exactly the rows given, with a checksum zlib accepts. And
// the row filters undo as PNG's decoders undo them, and the IDAT chunks hold the stream whole.
#include <gemimg/png_stream/png_chunks.h>
#include <gemimg/png_stream/png_filter.h>
#include <gemimg/png_stream/row_deflater.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using gemimg::png_stream::PngChunks;
using gemimg::png_stream::PngIdatChunks;
using gemimg::png_stream::PngRowFilter;
using gemimg::png_stream::RowDeflater;
using Bytes = std::vector<uint8_t>;

// One row as RowDeflater::addRow takes it. zeros says that every byte after the filter byte is 0;
// it travels beside the bytes, so a row built by hand has to keep the two in agreement.
struct Row {
    Bytes bytes; // filter byte first
    bool zeros = false;
};

Bytes randomBytes(std::mt19937 &random, std::size_t n) {
    Bytes bytes(n);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// zeros stays false by its default. The length must be at least 1, because byte 0 is overwritten
// with filter type 0, None; a row of length 2 therefore has a single random byte.
Row randomRow(std::mt19937 &random, std::size_t length) {
    Row row{randomBytes(random, length)};
    row.bytes[0] = 0;
    return row;
}

// Filter type 2 is Up, so to a PNG decoder such a row repeats the one above it. The length counts
// the filter byte: zeroRow(1) is that byte alone, with no zeros after it.
Row zeroRow(std::size_t length) {
    Row row{Bytes(length, 0), true};
    row.bytes[0] = 2;
    return row;
}

// What the deflater wrote, beside the plain bytes it was given, so that a test can inflate the one
// and compare it with the other.
struct Deflated {
    Bytes stream;
    Bytes rows; // every row, one after another
};

Deflated deflateRows(const std::vector<Row> &rows, int level) {
    Deflated out;
    // The sink appends, so the stream may arrive in any number of pieces of any size.
    RowDeflater deflater(level, Z_DEFAULT_STRATEGY, [&](std::span<const uint8_t> bytes) {
        out.stream.insert(out.stream.end(), bytes.begin(), bytes.end());
    });
    for (const Row &row : rows) {
        deflater.addRow(row.bytes, row.zeros);
        out.rows.insert(out.rows.end(), row.bytes.begin(), row.bytes.end());
    }
    // The stream is read only after this call: inflate reports Z_STREAM_END only once it has met
    // the last block and the checksum behind it.
    deflater.finish();
    return out;
}

// zlib's reading of the stream; it checks the header and the checksum.
Bytes inflated(const Bytes &stream, std::size_t expected) {
    // One byte more than the rows need, so a stream that holds too much gives a longer result or
    // an error instead of fitting exactly. It also keeps the buffer from being empty when nothing
    // is expected.
    Bytes out(expected + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    // zlib declares next_in without const by default, but inflate only reads from it.
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // All the input and all the room are there at once, so one call must reach the end. Any other
    // status means a stream that is cut short, damaged, wrong in its checksum or longer than the
    // buffer.
    const int status = inflate(&z, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    // avail_out is the room left over, so this cuts the buffer down to the bytes really inflated;
    // callers compare that size with the size of the rows.
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// A named recipe for rows. The rows are made when the test runs, from the random source it passes
// in, so listing the cases does not build their megabytes of data. The name becomes part of the
// test's name.
struct StreamCase {
    const char *name;
    std::function<std::vector<Row>(std::mt19937 &)> rows;
};

// googletest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const StreamCase &c, std::ostream *out) {
    *out << c.name;
}

// Rows of `length` bytes repeating every `period` rows, `count` of them.
std::vector<Row> periodic(std::mt19937 &random, std::size_t length, std::size_t period,
                          std::size_t count) {
    // The tile is drawn first and then repeated: with a period of 29, row 30 is tile[1], the same
    // as row 1. A repeat lies period * length bytes back, for 29 rows of 126 bytes 3654. The
    // period must not be 0 when rows are wanted.
    std::vector<Row> tile;
    for (std::size_t i = 0; i < period; ++i)
        tile.push_back(randomRow(random, length));
    std::vector<Row> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(tile[i % period]);
    return rows;
}

// The lengths and periods are set around deflate's limits: a copy is 3 to 258 bytes long and
// reaches back at most 32768 bytes.
std::vector<StreamCase> streamCases() {
    return {
        {"RandomRowsOnly",
         [](std::mt19937 &r) {
             std::vector<Row> rows;
             for (int i = 0; i < 40; ++i)
                 rows.push_back(randomRow(r, 1000));
             return rows;
         }},
        {"RowsRepeatingEvery29Rows", [](std::mt19937 &r) { return periodic(r, 126, 29, 3000); }},
        {"EachRowTheOneBefore", [](std::mt19937 &r) { return periodic(r, 4000, 1, 200); }},
        {"RowsOfAWholeWindowRepeating", [](std::mt19937 &r) { return periodic(r, 32768, 1, 8); }},
        {"RowsLongerThanTheWindowRepeatAsZeros",
         [](std::mt19937 &r) {
             // At 40000 bytes a row, the row before starts further back than 32768 bytes, so no
             // copy can reach the same place in it. The repeats come as zero rows instead, and a
             // last random row makes the stream leave the run again.
             std::vector<Row> rows = {randomRow(r, 40000)};
             for (int i = 0; i < 6; ++i)
                 rows.push_back(zeroRow(40000));
             rows.push_back(randomRow(r, 40000));
             return rows;
         }},
        {"ZeroRowsOfEveryShortLength",
         [](std::mt19937 &) {
             // The row length changes eight times in the middle of the stream. Length 1 is a bare
             // filter byte, and lengths 2 and 3 have one and two zeros, fewer than the 3 bytes a
             // deflate copy needs.
             std::vector<Row> rows;
             for (std::size_t length = 1; length <= 9; ++length)
                 for (int i = 0; i < 12000; ++i)
                     rows.push_back(zeroRow(length));
             return rows;
         }},
        {"CopiesOfEveryLengthAroundTheLongestPiece",
         // 258 bytes is the longest piece of a copy; one or two more cannot be a piece alone.
         [](std::mt19937 &) {
             // A row of 259 bytes has 258 zeros, one longest copy. A row of 261 has 260, and 258
             // would leave 2, too few for a copy, so they have to be divided otherwise, for
             // example into 257 and 3.
             std::vector<Row> rows;
             for (std::size_t length = 255; length <= 266; ++length)
                 for (int i = 0; i < 300; ++i)
                     rows.push_back(zeroRow(length));
             return rows;
         }},
        {"RowsTooShortToCopy", [](std::mt19937 &r) { return periodic(r, 2, 3, 100000); }},
        {"RunsAndOtherRowsByTurns",
         // Copies, then zlib again, many times: zlib must count its distances across the
         // copies, and rows just after a run repeat rows inside it.
         [](std::mt19937 &r) {
             std::vector<Row> rows;
             const Row first = randomRow(r, 3000);
             for (int round = 0; round < 12; ++round) {
                 // Rounds 0, 3, 6 and 9 bring back the first row. The rounds between wrote far
                 // more than 32768 bytes, so its earlier run is out of reach and must not be
                 // copied from.
                 const Row base = round % 3 == 0 ? first : randomRow(r, 3000);
                 for (int i = 0; i < 30 + round; ++i)
                     rows.push_back(base);
                 Row changed = base;
                 // The place moves from byte 1 in round 0 to byte 78 in round 11 and is never the
                 // filter byte. The XOR always alters the byte, so this row differs from the run
                 // before it in exactly one place.
                 changed.bytes[1 + static_cast<std::size_t>(round) * 7] ^= 0x55;
                 rows.push_back(changed);
                 rows.push_back(randomRow(r, 3000));
             }
             return rows;
         }},
        {"RunsTooShortToGoOverToCopies",
         [](std::mt19937 &r) {
             std::vector<Row> rows;
             for (int round = 0; round < 50; ++round) {
                 const Row base = randomRow(r, 500);
                 for (int i = 0; i < 5; ++i)
                     rows.push_back(base);
             }
             return rows;
         }},
        {"EndingInARunOfCopies", [](std::mt19937 &r) { return periodic(r, 700, 4, 400); }},
        {"EndingWhileRowsAreHeld",
         [](std::mt19937 &r) {
             std::vector<Row> rows = periodic(r, 300, 1, 3);
             rows.push_back(randomRow(r, 300));
             // The stream ends on a new row and a single repeat of it. push_back copes with an
             // argument that is an element of the same vector, even when it has to reallocate.
             rows.push_back(rows.back());
             return rows;
         }},
        {"MoreCopiesThanOneBlockHolds",
         [](std::mt19937 &) {
             // The 149999 zeros of one row take at least 582 copies of at most 258 bytes, so 120
             // rows need about 69800.
             std::vector<Row> rows;
             for (int i = 0; i < 120; ++i)
                 rows.push_back(zeroRow(150000));
             return rows;
         }},
        {"RepeatsAtChangingDistances",
         [](std::mt19937 &r) {
             std::vector<Row> tile;
             for (int i = 0; i < 8; ++i)
                 tile.push_back(randomRow(r, 1500));
             std::vector<Row> rows;
             // The factor i % 5 + 1 changes with each row, so the tiles come as 0, 2, 6, 4, 4, 5,
             // 4, 5: row 4 repeats the row before it, rows 6 and 7 the ones two before.
             for (int i = 0; i < 2000; ++i)
                 rows.push_back(tile[(static_cast<std::size_t>(i) * (i % 5 + 1)) % 8]);
             return rows;
         }},
    };
}

class RowStream : public testing::TestWithParam<StreamCase> {};

TEST_P(RowStream, InflatesToTheRowsAtEveryLevel) {
    // A fixed seed gives the same rows on every run, and all four levels deflate the same rows, so
    // a failure can be repeated and laid to its level.
    std::mt19937 random(20261225);
    const std::vector<Row> rows = GetParam().rows(random);
    for (const int level : {0, 1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Deflated deflated = deflateRows(rows, level);
        const Bytes back = inflated(deflated.stream, deflated.rows.size());
        // Checked first so that a failure shows both sizes; the comparison below only says that
        // the bytes differ.
        ASSERT_EQ(back.size(), deflated.rows.size());
        EXPECT_TRUE(back == deflated.rows) << "the inflated rows differ";
    }
}

// The names may hold only letters, digits and underscores and must differ from each other, or
// googletest refuses them.
INSTANTIATE_TEST_SUITE_P(Rows, RowStream, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase> &info) {
                             return std::string(info.param.name);
                         });

// A page of repeated lines comes out as small as zlib alone makes it, give or take a little:
// the copies cost about what zlib's own matches do.
TEST(RowStreamSize, RepeatedRowsCostAboutWhatZlibsMatchesDo) {
    std::mt19937 random(7);
    // The repeat is 29 * 126 = 3654 bytes back, well inside deflate's window, so zlib alone finds
    // it too and the comparison is fair.
    const std::vector<Row> rows = periodic(random, 126, 29, 30000);
    const Deflated ours = deflateRows(rows, 6);
    // compress2 takes the room from zlibSize and puts the size it used in its place; the limit
    // below rests on that second value.
    uLongf zlibSize = compressBound(static_cast<uLong>(ours.rows.size()));
    Bytes zlibAlone(zlibSize);
    ASSERT_EQ(compress2(zlibAlone.data(), &zlibSize, ours.rows.data(),
                        static_cast<uLong>(ours.rows.size()), 6),
              Z_OK);
    // A quarter more is allowed: if zlib alone makes 10000 bytes, the stream must stay under
    // 12500.
    EXPECT_LT(ours.stream.size(), zlibSize + zlibSize / 4);
}

// Each filter undone as a decoder undoes it gives the row back.
Bytes unfiltered(const Bytes &filtered, const Bytes &previous, std::size_t pixelBytes) {
    // The row is undone in place from left to right, because left must be a byte already restored.
    // previous is the unfiltered row above and must be at least as long as this one.
    Bytes row(filtered.begin() + 1, filtered.end());
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The first pixel has nothing to its left, and PNG counts the missing bytes as 0.
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int above = previous[i];
        const int aboveLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
        int guess = 0;
        switch (filtered[0]) {
        case PngRowFilter::FilterSub:
            guess = left;
            break;
        case PngRowFilter::FilterUp:
            guess = above;
            break;
        case PngRowFilter::FilterAverage:
            // The sum needs more than 8 bits: 200 and 101 give 301 and so 150, where a sum wrapped
            // to a byte would be 45.
            guess = (left + above) / 2;
            break;
        case PngRowFilter::FilterPaeth: {
            // The neighbour nearest to p wins, and ties go to left, then above. With left 10,
            // above 20 and aboveLeft 12, p is 18, the distances are 8, 2 and 6, and above is the
            // guess.
            const int p = left + above - aboveLeft;
            const int pa = std::abs(p - left), pb = std::abs(p - above),
                      pc = std::abs(p - aboveLeft);
            guess = pa <= pb && pa <= pc ? left : pb <= pc ? above : aboveLeft;
            break;
        }
        default:
            break;
        }
        // PNG filters count modulo 256, so the cast wraps on purpose: 250 plus a guess of 10 gives
        // 4.
        row[i] = static_cast<uint8_t>(row[i] + guess);
    }
    return row;
}

TEST(PngRowFilter, EveryFilterUndoesToTheRow) {
    std::mt19937 random(3);
    // With pixels of 1 and 3 bytes the left neighbour is at two different distances. The row above
    // is random and not zero, so a filter that ignored it would be found out.
    for (const std::size_t pixelBytes : {std::size_t{1}, std::size_t{3}}) {
        const Bytes previous = randomBytes(random, 96);
        const Bytes row = randomBytes(random, 96);
        for (const auto type :
             {PngRowFilter::FilterNone, PngRowFilter::FilterSub, PngRowFilter::FilterUp,
              PngRowFilter::FilterAverage, PngRowFilter::FilterPaeth}) {
            SCOPED_TRACE("filter " + std::to_string(type) + ", " + std::to_string(pixelBytes) +
                         " bytes a pixel");
            // apply writes the filter type in front of the filtered bytes, hence one byte more
            // than the row.
            Bytes filtered(row.size() + 1);
            PngRowFilter::apply(type, row, previous, pixelBytes, filtered.data());
            EXPECT_EQ(filtered[0], type);
            EXPECT_EQ(unfiltered(filtered, previous, pixelBytes), row);
        }
    }
}

TEST(PngRowFilter, RGBTakesTheSmallestFilterAndRepeatsBecomeZeros) {
    PngRowFilter rgb(12, 3, PngRowFilter::Choice::SmallestSum);
    // A ramp of pixels: each byte the one a pixel before plus 1, which Sub makes all ones.
    Bytes ramp(12);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(100 + i / 3);
    // The bytes add up to 1218 as they are and to 309 after Sub, three 100s and nine 1s. With no
    // row above, Paeth guesses the left byte as well and gives the same bytes, so Sub has to win
    // the tie.
    EXPECT_EQ(rgb.filter(ramp).bytes[0], PngRowFilter::FilterSub);
    // The filter object remembers the row it was given last, so the same row a second time differs
    // from it nowhere and Up leaves only zeros. The order of these calls is part of the test.
    const PngRowFilter::Filtered again = rgb.filter(ramp);
    EXPECT_TRUE(again.zeros);
    EXPECT_EQ(Bytes(again.bytes.begin(), again.bytes.end()),
              (Bytes{PngRowFilter::FilterUp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Palette indexes are never filtered: a repeated row stays itself, which deflate copies
    // from the row before, unless it is too long for deflate to reach back to that row.
    PngRowFilter indexes(12, 1, PngRowFilter::Choice::None);
    EXPECT_EQ(indexes.filter(ramp).bytes[0], PngRowFilter::FilterNone);
    EXPECT_FALSE(indexes.filter(ramp).zeros);
    PngRowFilter longIndexes(40000, 1, PngRowFilter::Choice::None);
    // The value is not 0, so the first row cannot pass for a repeat of an empty row above; only
    // the second call sees an equal row.
    const Bytes longRow(40000, 9);
    EXPECT_FALSE(longIndexes.filter(longRow).zeros);
    EXPECT_TRUE(longIndexes.filter(longRow).zeros);
}

// The chunks a PNG file holds after its signature: type and data, each CRC checked.
struct Chunk {
    std::string type;
    Bytes data;
};

// A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 bytes besides the data,
// so an empty IEND takes 12. The file must hold at least the 8 bytes of the signature.
std::vector<Chunk> chunksOf(const Bytes &file) {
    static const Bytes kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(Bytes(file.begin(), file.begin() + 8) == kSignature);
    // PNG numbers are big-endian: 0, 0, 1, 2 is 258. The bytes are widened to uint32_t first,
    // because shifting a promoted int by 24 could run into its sign bit.
    auto number = [&](std::size_t at) {
        return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
               uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at < file.size();) {
        const uint32_t length = number(at);
        // The place of the next chunk follows from this length, so a length that cannot be right
        // ends the reading.
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "a chunk runs past the end of the file";
            break;
        }
        const uint8_t *typeAndData = file.data() + at + 4;
        // The CRC covers the type and the data but not the length, and stands right after the
        // data.
        EXPECT_EQ(number(at + 8 + length), crc32_z(0, typeAndData, 4 + length)) << "a CRC";
        chunks.push_back({std::string(typeAndData, typeAndData + 4),
                          Bytes(typeAndData + 4, typeAndData + 4 + length)});
        at += 12 + length;
    }
    return chunks;
}

// chunkBytes lists the data size expected of each IDAT chunk in order, without the IEND.
// pieceBytes must not be 0, since the test steps through the stream by it; the empty case passes
// 1.
struct IdatCase {
    const char *name;
    std::size_t streamBytes;
    std::size_t pieceBytes; // the stream arrives in pieces of this size
    std::vector<std::size_t> chunkBytes;
};

void PrintTo(const IdatCase &c, std::ostream *out) {
    *out << c.name;
}

class IdatChunks : public testing::TestWithParam<IdatCase> {};

TEST_P(IdatChunks, HoldTheStreamInFullChunksButTheLast) {
    constexpr std::size_t kFull = PngIdatChunks::kMostBytes;
    const IdatCase &c = GetParam();
    std::mt19937 random(11);
    const Bytes stream = randomBytes(random, c.streamBytes);
    Bytes file;
    PngChunks chunks([&](std::span<const uint8_t> bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    });
    PngIdatChunks idat(chunks);
    // The last piece is whatever remains. An empty stream adds nothing at all, and then no IDAT
    // chunk is expected.
    for (std::size_t at = 0; at < stream.size(); at += c.pieceBytes)
        idat.add(std::span(stream).subspan(at, std::min(c.pieceBytes, stream.size() - at)));
    // idat writes through the same PngChunks, so it must give up its last, partly filled chunk
    // before IEND is written, or that chunk would come after the end.
    idat.finish();
    chunks.chunk("IEND", {});

    const std::vector<Chunk> written = chunksOf(file);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().type, "IEND");
    EXPECT_TRUE(written.back().data.empty());
    std::vector<std::size_t> sizes;
    Bytes joined;
    // The last chunk, IEND, is left out; the others must all be IDAT.
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        EXPECT_EQ(written[i].type, "IDAT");
        sizes.push_back(written[i].data.size());
        joined.insert(joined.end(), written[i].data.begin(), written[i].data.end());
    }
    // The list {0, 0, 5} becomes two full chunks and one of 5 bytes.
    std::vector<std::size_t> expected;
    for (const std::size_t bytes : c.chunkBytes)
        expected.push_back(bytes == 0 ? kFull : bytes);
    // Comparing the whole lists also catches an empty chunk after a stream that fills its last
    // chunk exactly.
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(joined == stream) << "the chunks do not hold the stream as it was given";
}

// In chunkBytes a 0 stands for a full chunk.
INSTANTIATE_TEST_SUITE_P(
    Streams, IdatChunks,
    testing::Values(
        IdatCase{"Empty", 0, 1, {}}, IdatCase{"OneByte", 1, 1, {1}},
        IdatCase{"JustShortOfAChunk",
                 PngIdatChunks::kMostBytes - 1,
                 4096,
                 {PngIdatChunks::kMostBytes - 1}},
        IdatCase{"ExactlyAChunk", PngIdatChunks::kMostBytes, 4096, {0}},
        IdatCase{"ExactlyAChunkAtOnce", PngIdatChunks::kMostBytes, PngIdatChunks::kMostBytes, {0}},
        IdatCase{"PiecesAcrossTheBoundaries", 2 * PngIdatChunks::kMostBytes + 5, 1000, {0, 0, 5}},
        IdatCase{"SeveralChunksAtOnce",
                 3 * PngIdatChunks::kMostBytes + 1,
                 3 * PngIdatChunks::kMostBytes + 1,
                 {0, 0, 0, 1}}),
    [](const testing::TestParamInfo<IdatCase> &info) { return std::string(info.param.name); });

} // namespace
