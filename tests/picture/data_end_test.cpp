// Where the data runs out, from the positions told after each row and the rows' bytes.
#include <gemimg/picture/data_end.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using gemimg::picture::DataEndWatch;

struct Told {
    uint64_t position; // after the row
    uint8_t row;       // the row's bytes, all of this value
};

// The first row past the data, for a file of 100 bytes and what was told after rows 1, 2...
std::optional<uint32_t> firstRowPastData(const std::vector<Told> &rows) {
    DataEndWatch watch(100);
    uint32_t delivered = 0;
    for (const Told &told : rows) {
        const std::vector<uint8_t> bytes(3, told.row);
        if (watch.afterRow(++delivered, told.position, bytes)) break;
    }
    return watch.firstRowPastData();
}

TEST(DataEndWatch, NamesTheFirstRowDecodedPastTheFilesEnd) {
    struct Case {
        const char *name;
        std::vector<Told> rows;
        std::optional<uint32_t> first;
    };
    const std::vector<Case> cases = {
        {"ends with its last row", {{20, 1}, {40, 2}, {60, 3}, {100, 4}}, std::nullopt},
        {"the last row cut", {{20, 1}, {40, 2}, {60, 3}, {101, 4}}, 4},
        {"a row past a block", {{20, 1}, {40, 2}, {4096, 3}}, 3},
        {"the first row cut", {{200, 1}}, 1},
        // Row 3 delivered three times, told at its data's start (where row 2 ended) between the
        // passes: a cut in it is named by its first pass.
        {"a repeated row", {{20, 1}, {40, 2}, {40, 3}, {40, 3}, {130, 3}}, 3},
        // In 8-plane files the dropped row lies between: row 2 ends before it, and the passes
        // of row 3 are told where row 3's data starts, after it.
        {"a repeated row after a dropped one", {{20, 1}, {30, 2}, {40, 3}, {40, 3}, {130, 3}}, 3},
        {"a row after a repeated one", {{20, 1}, {20, 2}, {50, 2}, {200, 3}}, 4},
        // A row of the same bytes before the passes is counted with them: named too early,
        // never too late.
        {"a row that equals the passes after it", {{20, 1}, {40, 3}, {40, 3}, {130, 3}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstRowPastData(c.rows), c.first);
    }
}

TEST(DataEndWatch, StaysRunOutOnceItHasAndCanStartAfterKnownRows) {
    DataEndWatch watch(10);
    const std::vector<uint8_t> row = {7};
    watch.startAfter(5, 8);
    EXPECT_EQ(watch.rowsOfTheFile(), 5u);
    EXPECT_FALSE(watch.afterRow(6, 10, row));
    EXPECT_TRUE(watch.afterRow(7, 11, std::vector<uint8_t>{8}));
    EXPECT_TRUE(watch.afterRow(8, 5, row));
    EXPECT_EQ(watch.firstRowPastData(), 7u);
    EXPECT_EQ(watch.rowsOfTheFile(), 6u);
}

} // namespace
