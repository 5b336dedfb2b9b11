// gemimg_describe: every sample and real file is described as gemimg info describes it, under
// the same options.
#include <gemimg/gemimg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Closes the picture when its owner goes out of scope, including when an ASSERT leaves the test
// early.
struct Closer {
    void operator()(GemimgPicture *picture) const { gemimg_close(picture); }
};
using Picture = std::unique_ptr<GemimgPicture, Closer>;

std::vector<fs::path> pictureFiles() {
    std::vector<fs::path> files;
    for (const char *folder : {GEMIMG_SAMPLES_DIR, GEMIMG_WILD_DIR}) {
        // With an error code the iterator does not throw: a folder that is absent adds no files.
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".img") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string commandOutput(const std::string &command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    // fgets returns at most 4095 characters at a time, so longer lines arrive in pieces and are
    // joined again here. If popen failed, the result is empty.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        out += buffer;
    return out;
}

TEST(LibraryDescription, IsWhatGemimgInfoPrintsUnderTheName) {
    struct Choice {
        const char *arguments;
        GemimgOptions options;
    };
    // Each pair must say the same thing twice, as words for the command and as fields for the
    // library, or the two descriptions cannot agree.
    const Choice choices[] = {
        {"", {sizeof(GemimgOptions), 0, 0, 0, 0}},
        {"--palette module --planes module", {sizeof(GemimgOptions), 1, 1, 0, 0}},
    };
    const std::vector<fs::path> files = pictureFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path &file : files) {
        for (const Choice &choice : choices) {
            SCOPED_TRACE(file.filename().string() + " " + choice.arguments);
            const std::string printed =
                commandOutput(std::string("'") + GEMIMG_COMMAND_PATH + "' info " +
                              choice.arguments + " '" + file.string() + "' 2>/dev/null");
            // rfind from position 0 tests for a prefix: the first line must be the path exactly as
            // given.
            ASSERT_EQ(printed.rfind(file.string() + "\n", 0), 0u) << printed;
            Picture picture(gemimg_open_file(file.c_str(), &choice.options));
            // Skips the path and its newline: for "a.img" the comparison starts at character 6.
            EXPECT_EQ(gemimg_describe(picture.get()), printed.substr(file.string().size() + 1));
        }
    }
    Picture refused(gemimg_open_memory("text", 4, nullptr));
    // Without a picture to describe the result is an empty string, not a null pointer, so callers
    // can print it unchecked.
    EXPECT_STREQ(gemimg_describe(refused.get()), "");
    EXPECT_STREQ(gemimg_describe(nullptr), "");
}

} // namespace
