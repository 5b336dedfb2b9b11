/*
 * Gives each tool test a scratch folder of its own and the means to fill it, look into it and
 * watch a command that writes there. SetUp makes the folder and TearDown removes it; path,
 * writeFile and, by default, entries work inside it, so they need SetUp to have run. The free
 * functions find or build input files, choose how the command makes its temporary files, and ask
 * the system whether unnamed files work in a folder and which outputs a running command holds
 * open.
 */
#include "tool_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

void ToolTest::SetUp() {
    ModuleTest::SetUp();
    // The base may skip the test, which does not end this method by itself. scratch_ then stays
    // empty, and TearDown has nothing to remove.
    if (IsSkipped()) return;
    // mkdtemp writes the real name over the six X's, so it needs a string it may change; scratch_
    // is set only once the folder exists.
    std::string pattern = (fs::temp_directory_path() / "gemimg-tool-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
}

void ToolTest::TearDown() {
    if (scratch_.empty()) return;
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // deleted. Errors are ignored, so cleaning up never fails a test.
    fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(scratch_, ignored);
}

std::string ToolTest::path(const std::string &name) const {
    return (fs::path(scratch_) / name).string();
}

std::string ToolTest::writeFile(const std::string &name, std::span<const uint8_t> bytes) const {
    const std::string file = path(name);
    // The name may contain folders, as in "a/b.img"; they are made as needed. The stream closes on
    // return, so the file is complete when the caller gets its path.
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
    // A directory iterator promises no order, so the names are sorted to let tests compare whole
    // lists.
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
    // An empty string tells the caller that the file is not there.
    return fs::exists(file) ? file.string() : std::string();
}

std::vector<uint8_t> monoFile(uint16_t width, uint16_t height, uint32_t codedRows,
                              uint8_t fileByte) {
    using namespace gemimg::testsupport;
    GemImage image;
    image.header = headerFor(Layout::Mono, width, height, 1);
    const uint32_t rowBytes = rowBytesOf(image.header);
    // codedRows is separate from the height in the header, so a file can hold fewer or more rows
    // than it announces.
    for (uint32_t y = 0; y < codedRows; ++y)
        image.rows.push_back(byteRow(std::vector<uint8_t>(rowBytes, fileByte)));
    return encodeFile(image);
}

std::string temporaryFilesName(TemporaryFiles files) {
    return files == TemporaryFiles::Named ? "Named" : "AsTheSystemAllows";
}

void PrintTo(TemporaryFiles files, std::ostream *out) {
    *out << temporaryFilesName(files);
}

gemimg::tooltest::RunOptions withTemporaryFiles(TemporaryFiles files,
                                                gemimg::tooltest::RunOptions options) {
    if (files == TemporaryFiles::AsTheSystemAllows) return options;
    const std::string preload = GEMIMG_WITHOUT_UNNAMED_FILES;
    // A sanitizer build's command carries its runtime (clang links it in; gcc's is a shared
    // library the command needs): a second copy preloaded would clash with it, so the library
    // goes alone, and the runtime is told not to insist on being loaded first.
    const std::string runtime = GEMIMG_SANITIZER_RUNTIME;
    if (!runtime.empty()) {
        // Options already set are kept and joined with a colon: "a=1" becomes
        // "a=1:verify_asan_link_order=0".
        const char *asan = std::getenv("ASAN_OPTIONS");
        options.environment.emplace_back(
            "ASAN_OPTIONS", std::string(asan != nullptr ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
    }
    options.environment.emplace_back("LD_PRELOAD", preload);
    return options;
}

std::string whyNoUnnamedFiles(const std::string &folder) {
#ifdef O_TMPFILE
    // An empty answer means that unnamed files work. Opening one is not enough: the file must also
    // accept a name afterwards, so that is tried too.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::string("its file system makes no O_TMPFILE files: ") + std::strerror(errno);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const std::string name = (fs::path(folder) / "named-at-the-end").string();
    std::string why;
    // The way through /proc comes first, since linking by the bare descriptor can need a
    // privilege. The reason is taken from errno before unlink and close can change it.
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)
        why = std::string("an O_TMPFILE file cannot be given a name here: ") + std::strerror(errno);
    ::unlink(name.c_str());
    ::close(fd);
    return why;
#else
    (void)folder;
    return "this system has no O_TMPFILE";
#endif
}

std::size_t outputsUnderWay(const gemimg::tooltest::RunningCommand &command,
                            const std::string &folder) {
    std::error_code error;
    // The links under /proc show resolved paths, so a folder reached through a symbolic link would
    // never match without this.
    const fs::path where = fs::canonical(folder, error);
    if (error) return 0;
    const fs::path descriptors = "/proc/" + std::to_string(command.pid()) + "/fd";
    // An unnamed file shows as "FOLDER/#INODE (deleted)", a named one under its hidden name;
    // the command may hold a file open more than once.
    std::set<std::string> files;
    try {
        for (const auto &entry : fs::directory_iterator(descriptors, error)) {
            const fs::path target = fs::read_symlink(entry.path(), error);
            // A descriptor may close between the listing and this read; it is then passed over, as
            // are sockets, pipes and files elsewhere.
            if (error || target.parent_path() != where) continue;
            const std::string name = target.filename().string();
            if (!name.empty() && (name[0] == '.' || name[0] == '#')) files.insert(name);
        }
    } catch (const fs::filesystem_error &) {
        // The command ended while its descriptors were read.
    }
    return files.size();
}
