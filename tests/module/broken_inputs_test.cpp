// Every file in broken/ (each named for what is wrong with it) decodes without fault: exactly
// `height` rows, then one NotifyImageDone (none for height 0), the same whether the host pauses
// or not, and the same again from a boundary saved half-way. The sanitizer build checks every
// byte the module touches on the way.
#include "module_fixtures.h"

#include <gemimg/picture/row_bytes.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace gemimg::moduletest;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DecodedImage;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

struct BrokenFile {
    std::string name;
    std::filesystem::path path;
};

std::vector<BrokenFile> brokenFiles() {
    std::vector<BrokenFile> files;
    for (const auto &entry : std::filesystem::directory_iterator(GEMIMG_BROKEN_INPUTS_DIR))
        if (entry.path().extension() == ".img")
            files.push_back({entry.path().stem().string(), entry.path()});
    std::sort(files.begin(), files.end(),
              [](const BrokenFile &a, const BrokenFile &b) { return a.name < b.name; });
    return files;
}

void PrintTo(const BrokenFile &file, std::ostream *out) {
    *out << file.name;
}

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class BrokenInputs : public ModuleTest, public testing::WithParamInterface<BrokenFile> {};
// An empty or missing folder fails below, with the folder named.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BrokenInputs);

TEST(BrokenInputFolder, HoldsFiles) {
    EXPECT_GE(brokenFiles().size(), 20u) << GEMIMG_BROKEN_INPUTS_DIR;
}

TEST_P(BrokenInputs, DecodeToExactlyTheirHeightInRows) {
    const Bytes file = readFile(GetParam().path);
    ASSERT_FALSE(file.empty());
    const uint64_t strayBefore = Stream::strayCallCount();

    const DecodedImage whole = decodeAll(module(), file);
    ASSERT_EQ(whole.openStatus, VwOk);
    ASSERT_TRUE(whole.hasHeader);
    const uint32_t height = whole.header.height;
    const uint32_t rowBytes = gemimg::picture::rowBytesFor(whole.header);
    EXPECT_EQ(whole.rows.size(), height);
    for (const Bytes &row : whole.rows)
        ASSERT_EQ(row.size(), rowBytes);
    EXPECT_EQ(whole.notifyKinds, notifyKindsFor(height));
    EXPECT_EQ(whole.done, height > 0);

    for (uint32_t every : {1u, 7u}) {
        const DecodedImage paused = decodeAll(module(), file, {.pauseEvery = every});
        EXPECT_EQ(paused, whole) << "pausing every " << every << " rows: "
                                 << gemimg::testhost::describeDifferences(paused, whole);
    }
    EXPECT_EQ(Stream::strayCallCount(), strayBefore);
}

TEST_P(BrokenInputs, ResumeFromAHalfWayBoundary) {
    const Bytes file = readFile(GetParam().path);
    const DecodedImage whole = decodeAll(module(), file);
    const auto half = static_cast<uint32_t>(whole.rows.size() / 2);
    if (half == 0) GTEST_SKIP() << "fewer than two rows";
    MemoryFile memory(file);
    Pauser pauser(0, {half});
    Stream stream(module(), memory, &pauser, {.recordCalls = false});
    ASSERT_TRUE(openAndSection(stream));
    stream.read();
    ASSERT_EQ(stream.rowsDelivered(), half);
    const SaveData saved = stream.save();
    int16_t status = -99;
    const Rows after = rowsAfterRestore(module(), file, saved, &status);
    EXPECT_EQ(after, suffix(whole.rows, half));
    // Only a boundary past the data, in a block the file does not reach, is refused.
    if (saved.position < file.size()) {
        EXPECT_EQ(status, VwOk);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenInputs, testing::ValuesIn(brokenFiles()),
                         [](const testing::TestParamInfo<BrokenFile> &info) {
                             return testName(info.param.name);
                         });

} // namespace
