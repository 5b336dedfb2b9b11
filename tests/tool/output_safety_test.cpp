// An output appears only when it is complete: a conversion that fails while writing, or is
// interrupted, leaves what was there before and no temporary file, whether the file system
// makes unnamed files or the command names its temporary files. An output is never the input,
// nor the file behind a symbolic link, and a named pipe that nothing reads from is not waited
// for.
#include "tool_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace gemimg::testsupport;
using gemimg::tooltest::RunningCommand;
using gemimg::tooltest::RunOptions;

const std::string kPrevious = "the picture that was there before\n";

const auto kTemporaryFiles =
    testing::Values(TemporaryFiles::AsTheSystemAllows, TemporaryFiles::Named);

// A file that claims 8192-byte rows, 65535 of them, and holds none: the module makes them all of
// bytes past the end, and writing them takes far longer than any test waits.
std::vector<uint8_t> endlessFile() {
    GemImage image;
    image.header = headerFor(Layout::Mono, 65535, 65535, 1);
    return encodeFile(image);
}

// Waits until the command writes `outputs` files into `folder`, so that what the test does next
// comes in the middle of the work.
bool waitUntilWriting(const RunningCommand &command, const std::string &folder,
                      std::size_t outputs = 1) {
    for (int i = 0; i < 20000; ++i) {
        if (outputsUnderWay(command, folder) >= outputs) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class OutputSafety : public ToolTest,
                     public testing::WithParamInterface<std::tuple<std::string, TemporaryFiles>> {};

TEST_P(OutputSafety, WriteThatFailsMidwayLeavesThePreviousFile) {
    const auto &[extension, files] = GetParam();
    const std::string out = path("out." + extension);
    writeFile("out." + extension, kPrevious);
    // The sample's picture takes some kilobytes; the command may write 1000 bytes to any file.
    RunOptions limited;
    limited.fileSizeLimit = 1000;
    const auto run =
        gemimg({"convert", samplePath("rgb24.img"), out}, withTemporaryFiles(files, limited));
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    EXPECT_EQ(run.errors, "gemimg: cannot write '" + out + "': File too large\n");
    EXPECT_EQ(fileContents(out), kPrevious);
    EXPECT_EQ(entries(), std::vector<std::string>{"out." + extension});
}

INSTANTIATE_TEST_SUITE_P(Writers, OutputSafety,
                         testing::Combine(testing::Values("png", "ppm"), kTemporaryFiles),
                         [](const auto &info) {
                             return std::get<0>(info.param) + "_" +
                                    temporaryFilesName(std::get<1>(info.param));
                         });

struct EndingSignal {
    int number;
    const char *name;
};

void PrintTo(const EndingSignal &s, std::ostream *out) {
    *out << s.name;
}

// Signals whose default action ends the program, the usual ones and those that come from limits
// (SIGXCPU, SIGXFSZ), a closed pipe (SIGPIPE), a timer (SIGALRM) or another program.
const EndingSignal kEndingSignals[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGPIPE, "SIGPIPE"},
    {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
};

class Interruption : public ToolTest,
                     public testing::WithParamInterface<std::tuple<EndingSignal, TemporaryFiles>> {
};

TEST_P(Interruption, SignalRemovesTheTemporaryFileAndEndsTheCommandByIt) {
    const auto &[signal, files] = GetParam();
    const std::string input = writeFile("huge.img", endlessFile());
    writeFile("out.pbm", kPrevious);

    RunningCommand command({"convert", input, path("out.pbm")}, withTemporaryFiles(files));
    ASSERT_TRUE(waitUntilWriting(command, scratch())) << "no temporary file appeared";
    command.sendSignal(signal.number);
    const auto run = command.wait();
    EXPECT_FALSE(run.exited) << run.describe();
    EXPECT_EQ(run.signal, signal.number);
    EXPECT_EQ(entries(), (std::vector<std::string>{"huge.img", "out.pbm"}));
    EXPECT_EQ(fileContents(path("out.pbm")), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption,
                         testing::Combine(testing::ValuesIn(kEndingSignals), kTemporaryFiles),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    temporaryFilesName(std::get<1>(info.param));
                         });

class WithTemporaryFiles : public ToolTest, public testing::WithParamInterface<TemporaryFiles> {};

// As under `ulimit -f`: the write past the limit brings SIGXFSZ, whose default action ends the
// command.
TEST_P(WithTemporaryFiles, AFileSizeLimitEndsTheCommandBySigxfszAndLeavesNoTemporaryFile) {
    const std::string input = writeFile("huge.img", endlessFile());
    writeFile("out.pbm", kPrevious);
    RunOptions limited;
    limited.fileSizeLimit = 100000;
    limited.fileSizeSignal = true;
    const auto run =
        gemimg({"convert", input, path("out.pbm")}, withTemporaryFiles(GetParam(), limited));
    EXPECT_FALSE(run.exited) << run.describe();
    EXPECT_EQ(run.signal, SIGXFSZ);
    EXPECT_EQ(entries(), (std::vector<std::string>{"huge.img", "out.pbm"}));
    EXPECT_EQ(fileContents(path("out.pbm")), kPrevious);
}

TEST_P(WithTemporaryFiles, ANewOutputHasTheUmasksModeAndAReplacedOneKeepsItsOwn) {
    const RunOptions options = withTemporaryFiles(GetParam());
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const auto made = gemimg({"convert", samplePath("mono.img"), path("new.pbm")}, options);
    ASSERT_TRUE(made.exited && made.status == 0) << made.describe();
    struct stat info {};
    ASSERT_EQ(::stat(path("new.pbm").c_str(), &info), 0);
    // Not the owner-only mode of a temporary file: the umask decides, as for any new file.
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~umask);

    // A mode no umask gives a new file, and a second name for the file.
    writeFile("out.pbm", kPrevious);
    ASSERT_EQ(::chmod(path("out.pbm").c_str(), 0604), 0);
    ASSERT_EQ(::link(path("out.pbm").c_str(), path("other.pbm").c_str()), 0);
    const auto replaced = gemimg({"convert", samplePath("mono.img"), path("out.pbm")}, options);
    ASSERT_TRUE(replaced.exited && replaced.status == 0) << replaced.describe();
    ASSERT_EQ(::stat(path("out.pbm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(gemimg::tooltest::readPnm(path("out.pbm")).width, 150u);
    // The output's name now has a new file; the other name keeps the old one.
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(fileContents(path("other.pbm")), kPrevious);
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.pbm", "other.pbm", "out.pbm"}));
}

// The longest name the folder allows, made and then replaced: no temporary name may be longer.
TEST_P(WithTemporaryFiles, TheLongestFileNameTheFolderAllowsIsWrittenAndReplaced) {
    const long longest = ::pathconf(scratch().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".pbm";
    for (const char *round : {"made", "replaced"}) {
        SCOPED_TRACE(round);
        const auto run =
            gemimg({"convert", samplePath("mono.img"), path(name)}, withTemporaryFiles(GetParam()));
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        EXPECT_EQ(entries(), std::vector<std::string>{name});
        EXPECT_EQ(gemimg::tooltest::readPnm(path(name)).width, 150u);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WithTemporaryFiles, kTemporaryFiles,
                         [](const auto &info) { return temporaryFilesName(info.param); });

// Even SIGKILL, which no program can handle, leaves nothing where the file being written has no
// name until it is complete.
TEST_F(Interruption, SigkillLeavesNoTemporaryFileWhereFilesCanBeUnnamed) {
    if (const std::string why = whyNoUnnamedFiles(scratch()); !why.empty())
        GTEST_SKIP() << "the scratch folder cannot hold unnamed files: " << why;
    const std::string input = writeFile("huge.img", endlessFile());
    writeFile("out.pbm", kPrevious);
    RunningCommand command({"convert", input, path("out.pbm")});
    ASSERT_TRUE(waitUntilWriting(command, scratch())) << "no temporary file appeared";
    command.sendSignal(SIGKILL);
    const auto run = command.wait();
    EXPECT_EQ(run.signal, SIGKILL) << run.describe();
    EXPECT_EQ(entries(), (std::vector<std::string>{"huge.img", "out.pbm"}));
    EXPECT_EQ(fileContents(path("out.pbm")), kPrevious);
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

// Outputs the command refuses before it writes anything, since writing them would destroy a
// file it was not asked to: the input under any of its names, and whatever a symbolic link
// points to (a link planted in a shared folder must not choose what is overwritten); and a named
// pipe with no reader, which would keep it waiting for ever.
struct RefusedOutput {
    const char *name;
    // Makes what the case needs in the scratch folder (`p` gives a path in it) and returns the
    // arguments.
    std::function<std::vector<std::string>(const std::function<std::string(const char *)> &p)>
        arguments;
    // Standard error's one line, with "@" standing for the scratch folder.
    std::string message;
    std::string standardInput = {};  // a name in the scratch folder, or none
    std::string standardOutput = {}; // likewise
};

void PrintTo(const RefusedOutput &c, std::ostream *out) {
    *out << c.name;
}

using Path = std::function<std::string(const char *)>;

std::vector<RefusedOutput> refusedOutputs() {
    return {
        {"the_input_itself",
         [](const Path &p) {
             return std::vector<std::string>{"convert", p("in.img"), p("in.img"), "-f", "png"};
         },
         "gemimg: cannot write '@/in.img': it is '@/in.img', the file being converted"},
        {"the_input_spelt_otherwise",
         [](const Path &p) {
             fs::create_directory(p("sub"));
             return std::vector<std::string>{"convert", p("in.img"), p("sub/../in.img"), "-f",
                                             "png"};
         },
         "gemimg: cannot write '@/sub/../in.img': it is '@/in.img', the file being converted"},
        {"a_hard_link_to_the_input",
         [](const Path &p) {
             fs::create_hard_link(p("in.img"), p("hard.png"));
             return std::vector<std::string>{"convert", p("in.img"), p("hard.png")};
         },
         "gemimg: cannot write '@/hard.png': it is '@/in.img', the file being converted"},
        {"a_symbolic_link_to_the_input",
         [](const Path &p) {
             fs::create_symlink("in.img", p("link.png"));
             return std::vector<std::string>{"convert", p("in.img"), p("link.png")};
         },
         "gemimg: cannot write '@/link.png': it is '@/in.img', the file being converted"},
        {"standard_input_s_file",
         [](const Path &p) {
             return std::vector<std::string>{"convert", "-", p("in.img"), "-f", "png"};
         },
         "gemimg: cannot write '@/in.img': it is standard input, the file being converted",
         "in.img"},
        {"standard_output_on_the_input",
         [](const Path &p) {
             return std::vector<std::string>{"convert", p("in.img"), "-", "-f", "pbm"};
         },
         "gemimg: cannot write standard output: it is '@/in.img', the file being converted", "",
         "in.img"},
        {"a_batch_s_output_that_is_an_input",
         [](const Path &p) {
             fs::copy_file(p("in.img"), p("in.pbm"));
             return std::vector<std::string>{"convert", p("in.img"), p("in.pbm"), "-d",
                                             p("."),    "-f",        "pbm"};
         },
         "gemimg: @/in.img: cannot write '@/./in.pbm': it is '@/in.pbm', a file being "
         "converted"},
        {"a_batch_s_output_linked_to_an_input",
         [](const Path &p) {
             fs::create_directory(p("out"));
             fs::create_symlink("../in.img", p("out/in.pbm"));
             return std::vector<std::string>{"convert", p("in.img"), "-d", p("out"), "-f", "pbm"};
         },
         "gemimg: @/in.img: cannot write '@/out/in.pbm': it is '@/in.img', a file being "
         "converted"},
        {"a_symbolic_link_to_another_file",
         [](const Path &p) {
             fs::create_symlink("victim.pbm", p("link.pbm"));
             return std::vector<std::string>{"convert", p("in.img"), p("link.pbm")};
         },
         "gemimg: cannot write '@/link.pbm': it is a symbolic link (to 'victim.pbm'); name the "
         "file itself, or remove the link"},
        {"a_symbolic_link_to_nothing",
         [](const Path &p) {
             fs::create_symlink("nowhere.pbm", p("dangling.pbm"));
             return std::vector<std::string>{"convert", p("in.img"), p("dangling.pbm")};
         },
         "gemimg: cannot write '@/dangling.pbm': it is a symbolic link (to 'nowhere.pbm'); name "
         "the file itself, or remove the link"},
        {"a_named_pipe_that_nothing_reads_from",
         [](const Path &p) {
             ::mkfifo(p("pipe.pbm").c_str(), 0600);
             return std::vector<std::string>{"convert", p("in.img"), p("pipe.pbm")};
         },
         "gemimg: cannot write '@/pipe.pbm': it is a named pipe that nothing reads from"},
    };
}

// Every entry under `folder`: a file's bytes, a link's text, or what it is.
std::map<std::string, std::string> snapshot(const std::string &folder) {
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            found[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            found[name] = fileContents(entry.path().string());
        else
            found[name] = entry.is_directory() ? "folder" : "other";
    }
    return found;
}

class RefusedOutputs : public ToolTest, public testing::WithParamInterface<RefusedOutput> {};

TEST_P(RefusedOutputs, AreRefusedWithExitStatus2AndLeaveEveryFileAsItWas) {
    const RefusedOutput &c = GetParam();
    writeFile("in.img", fileContents(samplePath("mono.img")));
    writeFile("victim.pbm", kPrevious);
    const std::vector<std::string> arguments = c.arguments([&](const char *n) { return path(n); });
    RunOptions options;
    if (!c.standardInput.empty()) options.standardInput = path(c.standardInput);
    if (!c.standardOutput.empty()) options.standardOutput = path(c.standardOutput);
    options.secondsAllowed = 30;
    const std::map<std::string, std::string> before = snapshot(scratch());

    const auto run = gemimg(arguments, options);
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    std::string expected = c.message + "\n";
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;)
        expected.replace(at, 1, scratch());
    EXPECT_EQ(run.errors, expected);
    EXPECT_EQ(snapshot(scratch()), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutputs, testing::ValuesIn(refusedOutputs()),
                         [](const testing::TestParamInfo<RefusedOutput> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
