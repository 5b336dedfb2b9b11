// Inputs that cannot seek: standard input ("-") and named pipes are read whole and converted as
// the same bytes in a file are; a named pipe that nothing writes to, a terminal and an endless
// stream are refused at once instead of keeping the command waiting.
#include "tool_test.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A command that should not wait for anything is given this long before it is ended.
constexpr unsigned kSecondsBeforeHung = 60;

// Writes `bytes` into the named pipe at `path` from a thread of its own: the first bytes, a
// pause in which the command finds nothing to read, then the rest. The pipe has its writer from
// the start, before the command opens it: the test holds a reader of its own meanwhile, which
// reads nothing, since opening only one end of a pipe waits for the other.
class PipeWriter {
  public:
    PipeWriter(const std::string &path, std::string bytes)
        : reader_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          writer_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
        EXPECT_GE(reader_, 0);
        EXPECT_GE(writer_, 0);
        thread_ = std::thread([fd = writer_, bytes = std::move(bytes)] {
            // A command that stops reading makes the write fail, not end the test program.
            sigset_t broken;
            sigemptyset(&broken);
            sigaddset(&broken, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &broken, nullptr);
            const std::size_t first = std::min<std::size_t>(bytes.size(), 10);
            (void)!::write(fd, bytes.data(), first);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            (void)!::write(fd, bytes.data() + first, bytes.size() - first);
            ::close(fd);
        });
    }
    ~PipeWriter() {
        thread_.join();
        ::close(reader_);
    }

  private:
    int reader_;
    int writer_;
    std::thread thread_;
};

class PipedInput : public ToolTest {
  protected:
    std::string makePipe(const std::string &name) const {
        const std::string pipe = path(name);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        return pipe;
    }
    static gemimg::tooltest::RunOptions guarded() {
        gemimg::tooltest::RunOptions options;
        options.secondsAllowed = kSecondsBeforeHung;
        return options;
    }
};

TEST_F(PipedInput, StandardInputConvertsAndIsDescribedAsTheFileIs) {
    for (const char *sample : {"mono.img", "planar16.img", "rgb24.img"}) {
        SCOPED_TRACE(sample);
        const auto direct = gemimg({"convert", samplePath(sample), path("direct.png")});
        ASSERT_TRUE(direct.exited && direct.status == 0) << direct.describe();

        gemimg::tooltest::RunOptions piped = guarded();
        piped.standardInput = makePipe("in");
        {
            const PipeWriter writer(piped.standardInput, fileContents(samplePath(sample)));
            const auto run = gemimg({"convert", "-", path("piped.png")}, piped);
            ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        }
        EXPECT_EQ(fileContents(path("piped.png")), fileContents(path("direct.png")));

        // All but the first line, the name the file was given by.
        const auto lines = [](const std::string &text) { return text.substr(text.find('\n')); };
        std::string described;
        {
            const PipeWriter writer(piped.standardInput, fileContents(samplePath(sample)));
            const auto run = gemimg({"info", "-"}, piped);
            ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
            EXPECT_EQ(run.output.rfind("-\n", 0), 0u) << run.output;
            described = lines(run.output);
        }
        EXPECT_EQ(described, lines(gemimg({"info", samplePath(sample)}).output));
        fs::remove(piped.standardInput);
    }
}

TEST_F(PipedInput, ANamedPipeIsReadWholeWhileItsWriterGoesOn) {
    const std::string pipe = makePipe("in.img");
    const PipeWriter writer(pipe, fileContents(samplePath("rgb24.img")));
    const auto run = gemimg({"convert", pipe, path("piped.ppm")}, guarded());
    ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
    const auto direct = gemimg({"convert", samplePath("rgb24.img"), path("direct.ppm")});
    ASSERT_TRUE(direct.exited && direct.status == 0) << direct.describe();
    EXPECT_EQ(fileContents(path("piped.ppm")), fileContents(path("direct.ppm")));
}

TEST_F(PipedInput, ANamedPipeThatNothingWritesToIsRefusedAtOnce) {
    const std::string pipe = makePipe("in.img");
    const std::string refusal =
        "cannot read '" + pipe + "': it is a named pipe that nothing writes to";
    for (const char *command : {"info", "convert"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments = {command, pipe};
        if (std::string(command) == "convert") arguments.push_back(path("out.png"));
        const auto run = gemimg(arguments, guarded());
        EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
        EXPECT_EQ(run.errors, "gemimg: " + refusal + "\n");
    }
    // In a batch it is one failure among the files.
    const auto batch =
        gemimg({"convert", pipe, samplePath("mono.img"), "-d", path("out")}, guarded());
    EXPECT_TRUE(batch.exited && batch.status == 1) << batch.describe();
    EXPECT_NE(batch.errors.find("gemimg: failed: " + refusal), std::string::npos) << batch.errors;
    EXPECT_EQ(entries(path("out")), std::vector<std::string>{"mono.png"});
}

TEST_F(PipedInput, StandardInputThatCannotEndWellIsRefused) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const struct {
        std::string input;
        std::string reason;
    } cases[] = {
        {::ptsname(terminal), "it is a terminal (pipe an image in, or name a file)"},
        {"/dev/zero", "it brings more than 256 MiB, the most gemimg reads of a pipe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        gemimg::tooltest::RunOptions options = guarded();
        options.standardInput = c.input;
        const auto run = gemimg({"convert", "-", path("out.png")}, options);
        EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
        EXPECT_EQ(run.errors.rfind("gemimg: cannot read standard input: " + c.reason, 0), 0u)
            << run.errors;
        EXPECT_TRUE(entries().empty());
    }
    ::close(terminal);
}

TEST_F(PipedInput, ABatchTakesNoStandardInput) {
    const auto run = gemimg({"convert", samplePath("mono.img"), "-", "-d", path("out")}, guarded());
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    EXPECT_EQ(run.errors.rfind("gemimg: a batch converts named files, not standard input", 0), 0u)
        << run.errors;
    EXPECT_FALSE(fs::exists(path("out")));
}

} // namespace
