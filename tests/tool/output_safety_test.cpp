// An output appears only when it is complete: a conversion that fails while writing, or is
// interrupted, leaves what was there before and no temporary file.
#include "tool_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace gemimg::testsupport;

const std::string kPrevious = "the picture that was there before\n";

class OutputSafety : public ToolTest, public testing::WithParamInterface<std::string> {};

TEST_P(OutputSafety, WriteThatFailsMidwayLeavesThePreviousFile) {
    const std::string out = path("out." + GetParam());
    writeFile("out." + GetParam(), kPrevious);
    // The sample's picture takes some kilobytes; the command may write 1000 bytes to any file.
    gemimg::tooltest::RunOptions limited;
    limited.fileSizeLimit = 1000;
    const auto run = gemimg({"convert", samplePath("rgb24.img"), out}, limited);
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    EXPECT_EQ(run.errors, "gemimg: cannot write '" + out + "': File too large\n");
    EXPECT_EQ(fileContents(out), kPrevious);
    EXPECT_EQ(entries(), std::vector<std::string>{"out." + GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Writers, OutputSafety, testing::Values("png", "ppm"));

class Interruption : public ToolTest, public testing::WithParamInterface<int> {};

TEST_P(Interruption, SignalRemovesTheTemporaryFileAndEndsTheCommandByIt) {
    // A file that claims 8192-byte rows, 65535 of them, and holds none: the module makes them
    // all of bytes past the end, and writing them takes far longer than the test waits.
    GemImage image;
    image.header = headerFor(Layout::Mono, 65535, 65535, 1);
    const std::string input = writeFile("huge.img", encodeFile(image));
    writeFile("out.pbm", kPrevious);

    gemimg::tooltest::RunningCommand command({"convert", input, path("out.pbm")});
    // Wait until the temporary file is there, so the signal comes in the middle of the work.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
        for (const std::string &name : entries())
            if (name.rfind(".out.pbm.", 0) == 0) writing = true;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing) << "no temporary file appeared";
    command.sendSignal(GetParam());
    const auto run = command.wait();
    EXPECT_FALSE(run.exited) << run.describe();
    EXPECT_EQ(run.signal, GetParam());
    EXPECT_EQ(entries(), (std::vector<std::string>{"huge.img", "out.pbm"}));
    EXPECT_EQ(fileContents(path("out.pbm")), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

TEST_F(OutputSafety, CompleteOutputReplacesThePreviousFileWithTheUsualPermissions) {
    writeFile("out.pbm", kPrevious);
    const auto run = gemimg({"convert", samplePath("mono.img"), path("out.pbm")});
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_EQ(entries(), std::vector<std::string>{"out.pbm"});
    EXPECT_EQ(gemimg::tooltest::readPnm(path("out.pbm")).width, 150u);
    // Not the owner-only mode of a temporary file: the umask decides, as for any new file.
    const auto perms = std::filesystem::status(path("out.pbm")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
}

TEST_F(OutputSafety, APipeIsWrittenInPlaceNotReplacedByAFile) {
    // A named pipe stands for any output that is not a regular file (/dev/null, a device):
    // renaming a finished file over it would put a regular file in its place.
    const std::string pipe = path("out.pbm");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opened for reading without waiting for a writer; the sample's PBM fits in the pipe, so the
    // command can finish before anything is read.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto run = gemimg({"convert", samplePath("mono.img"), pipe});
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(entries(), std::vector<std::string>{"out.pbm"});

    const auto toFile = gemimg({"convert", samplePath("mono.img"), path("file.pbm")});
    ASSERT_TRUE(toFile.exited && toFile.status == 0) << toFile.describe();
    EXPECT_EQ(received, fileContents(path("file.pbm")));
}

} // namespace
