/*
 * Gives each test of the command its own scratch folder, with helpers to fill, list and compare
 * files. SetUp makes the folder and stores its path in scratch_, which path, writeFile and entries
 * build on, so they need SetUp to have run; TearDown removes it. The free functions locate input
 * files under folders fixed at build time, or make a monochrome file in memory.
 */
#include "tool_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

void ToolTest::SetUp() {
    ModuleTest::SetUp();
    // When the base class skips the test, scratch_ stays empty, which tells TearDown that there is
    // nothing to remove.
    if (IsSkipped()) return;
    std::string pattern = (fs::temp_directory_path() / "gemimg-tool-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
    // folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
}

void ToolTest::TearDown() {
    if (scratch_.empty()) return;
    std::error_code ignored;
    // A test may have made the folder read-only, which would stop its entries from being deleted.
    fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(scratch_, ignored);
}

std::string ToolTest::path(const std::string &name) const {
    return (fs::path(scratch_) / name).string();
}

std::string ToolTest::writeFile(const std::string &name, std::span<const uint8_t> bytes) const {
    const std::string file = path(name);
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string ToolTest::writeFile(const std::string &name, const std::string &text) const {
    return writeFile(name, std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

std::vector<std::string> ToolTest::entries(const std::string &folder) const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder.empty() ? scratch_ : folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileContents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string samplePath(const std::string &name) {
    return (fs::path(GEMIMG_SAMPLES_DIR) / name).string();
}

std::string wildPath(const std::string &name) {
    const fs::path file = fs::path(GEMIMG_WILD_DIR) / name;
    return fs::exists(file) ? file.string() : std::string();
}

std::vector<uint8_t> monoFile(uint16_t width, uint16_t height, uint32_t codedRows,
                              uint8_t fileByte) {
    using namespace gemimg::testsupport;
    GemImage image;
    image.header = headerFor(Layout::Mono, width, height, 1);
    const uint32_t rowBytes = rowBytesOf(image.header);
    for (uint32_t y = 0; y < codedRows; ++y)
        image.rows.push_back(byteRow(std::vector<uint8_t>(rowBytes, fileByte)));
    return encodeFile(image);
}
