// The fixed answers of VwGetInfo: sizes, the file ids handled, the build date and time, markers.
#include "module_fixtures.h"

#include <array>
#include <regex>
#include <string>

namespace {

using namespace gemimg::moduletest;

// Has to be a value that no expected answer contains: a byte still holding it after a call counts
// as not written, so a routine that wrote 0xA5 itself would go unnoticed.
constexpr uint8_t kUntouched = 0xA5;

// The 32 bytes leave room past the longest answer checked here, the 12 bytes of the date, so that
// writes beyond an answer's end show up.
struct Answer {
    int32_t result;
    std::array<uint8_t, 32> bytes;
};

// Fills the whole buffer before the call, and passes the id on with all 32 bits so that the tests
// can set its high half.
Answer ask(const gemimg::host::Module &module, uint32_t id) {
    Answer answer;
    answer.bytes.fill(kUntouched);
    answer.result = module.routines().VwGetInfo(answer.bytes.data(), id);
    return answer;
}

struct InfoCase {
    uint32_t id;
    Bytes written; // little-endian, exactly the bytes the answer occupies
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its id instead of
// dumping the struct's bytes.
void PrintTo(const InfoCase &c, std::ostream *out) {
    *out << "id " << c.id;
}

class InfoQueries : public ModuleTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(InfoQueries, WritesTheFixedValueAndNothingMore) {
    const Answer answer = ask(module(), GetParam().id);
    EXPECT_EQ(answer.result, 1);
    const Bytes &written = GetParam().written;
    EXPECT_EQ(Bytes(answer.bytes.begin(), answer.bytes.begin() + written.size()), written);
    for (std::size_t i = written.size(); i < answer.bytes.size(); ++i)
        EXPECT_EQ(answer.bytes[i], kUntouched) << "byte " << i;
}

// Values are low byte first: {0xE9, 0x05} is 0x05E9, or 1513. The id 0xFFFF0007 has 7 in its low
// half and so expects the answer of id 7.
INSTANTIATE_TEST_SUITE_P(
    Ids, InfoQueries,
    testing::Values(InfoCase{1, {16, 0}}, InfoCase{2, {0x64, 0x10}}, InfoCase{3, {48, 0}},
                    InfoCase{4, {0x90, 0x01}}, InfoCase{5, {0xB8, 0x01}}, InfoCase{6, {1, 0}},
                    InfoCase{7, {0xE9, 0x05}}, InfoCase{10, {0, 0}}, InfoCase{11, {0, 0}},
                    InfoCase{12, {0x78, 0x56, 0x34, 0x12}}, InfoCase{13, {0, 0, 0, 0}},
                    // Only the low 16 bits of the id count.
                    InfoCase{0x10001, {16, 0}}, InfoCase{0xFFFF0007, {0xE9, 0x05}}),
    [](const testing::TestParamInfo<InfoCase> &info) {
        return "Id" + std::to_string(info.param.id);
    });

class UnknownInfo : public ModuleTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(UnknownInfo, AnswersZeroAndWritesNothing) {
    const Answer answer = ask(module(), GetParam());
    EXPECT_EQ(answer.result, 0);
    for (std::size_t i = 0; i < answer.bytes.size(); ++i)
        EXPECT_EQ(answer.bytes[i], kUntouched) << "byte " << i;
}

// The last two ids have a high half set over 0 and 14, which are unknown themselves, so dropping
// that half must not turn them into known ones.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownInfo,
                         testing::Values(0u, 14u, 15u, 0xFFFFu, 0x10000u, 0x1000Eu),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                             return "Id" + std::to_string(info.param);
                         });

class InfoAnswers : public ModuleTest {};

TEST_F(InfoAnswers, FileIdsAreAsManyAsTheFormatCountSays) {
    const Answer count = ask(module(), InfoFormatCount);
    const Answer ids = ask(module(), InfoFileIds);
    // The shift binds tighter than the OR, so bytes {1, 0} give 1.
    const std::size_t n = count.bytes[0] | count.bytes[1] << 8;
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(ids.bytes[0] | ids.bytes[1] << 8, FileIdGemImg);
    // Each id takes two bytes, so with one id the untouched part starts at byte 2.
    for (std::size_t i = 2 * n; i < ids.bytes.size(); ++i)
        EXPECT_EQ(ids.bytes[i], kUntouched) << "byte " << i;
}

// "Mmm dd yyyy" with a blank for a leading zero, then its NUL, in 12 bytes.
TEST_F(InfoAnswers, DateIsMonthDayYear) {
    const Answer answer = ask(module(), InfoBuildDate);
    EXPECT_EQ(answer.result, 1);
    // The explicit length keeps the NUL out of the text; it is checked on its own below.
    const std::string text(reinterpret_cast<const char *>(answer.bytes.data()), 11);
    // The whole text must match. A day below 10 brings its own blank, so two blanks follow the
    // month.
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) "
                   "[0-9]{4}")))
        << text;
    EXPECT_EQ(answer.bytes[11], 0);
    EXPECT_EQ(answer.bytes[12], kUntouched);
}

TEST_F(InfoAnswers, TimeIsHoursMinutesSeconds) {
    const Answer answer = ask(module(), InfoBuildTime);
    EXPECT_EQ(answer.result, 1);
    // Eight characters, hours 00 to 23, with the NUL as the ninth byte.
    const std::string text(reinterpret_cast<const char *>(answer.bytes.data()), 8);
    EXPECT_TRUE(std::regex_match(text, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << text;
    EXPECT_EQ(answer.bytes[8], 0);
    EXPECT_EQ(answer.bytes[9], kUntouched);
}

} // namespace
