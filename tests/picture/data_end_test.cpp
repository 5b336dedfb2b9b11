// Where the data runs out, from the positions told after each row.
#include <gemimg/picture/data_end.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using gemimg::picture::DataEndWatch;

// The first row past the data, for a file of 100 bytes and the positions told after rows 1, 2...
std::optional<uint32_t> firstRowPastData(const std::vector<uint64_t> &positions) {
    DataEndWatch watch(100);
    uint32_t row = 0;
    for (uint64_t position : positions)
        if (watch.afterRow(++row, position)) break;
    return watch.firstRowPastData();
}

TEST(DataEndWatch, NamesTheFirstRowDecodedPastTheFilesEnd) {
    EXPECT_EQ(firstRowPastData({20, 40, 60, 100}), std::nullopt); // ends with its last row
    EXPECT_EQ(firstRowPastData({20, 40, 60, 101}), 4u);
    EXPECT_EQ(firstRowPastData({20, 40, 4096}), 3u);
    // A row repeated three times reads from its start until its last pass: a cut in it is named
    // by its first pass.
    EXPECT_EQ(firstRowPastData({20, 40, 40, 40, 130}), 3u);
    // Rows that read nothing new (empty rows, a position that stands still) before the cut.
    EXPECT_EQ(firstRowPastData({0, 0, 50, 50, 200}), 4u);
    EXPECT_EQ(firstRowPastData({200}), 1u);
}

TEST(DataEndWatch, StaysRunOutOnceItHas) {
    DataEndWatch watch(10);
    EXPECT_FALSE(watch.afterRow(1, 10));
    EXPECT_TRUE(watch.afterRow(2, 11));
    EXPECT_TRUE(watch.afterRow(3, 5));
    EXPECT_EQ(watch.firstRowPastData(), 2u);
    EXPECT_EQ(watch.rowsOfTheFile(), 1u);
}

} // namespace
