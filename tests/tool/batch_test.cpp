// gemimg convert FILE... -d DIR: goes on past failures, sums up, lists every failure at the end,
// and shows a progress bar only on a terminal; with -j N it converts N files at once and shows
// and writes exactly what one file after another does.
#include "tool_test.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using gemimg::testsupport::encodeFile;
using gemimg::testsupport::GemImage;
using gemimg::testsupport::headerFor;
using gemimg::testsupport::Layout;

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class Batch : public ToolTest {
  protected:
    // Two good samples, a file that is not a GEM raster image, a missing file and a truncated
    // one, which converts with a warning.
    std::vector<std::string> mixedInputs() {
        std::vector<uint8_t> notGem(20, 0);
        std::vector<uint8_t> truncated = monoFile(16, 8, 2);
        return {samplePath("mono.img"), writeFile("in/bad.img", notGem), path("in/missing.img"),
                samplePath("rgb24.img"), writeFile("in/truncated.img", truncated)};
    }
};

TEST_F(Batch, GoesOnPastFailuresAndListsThemAfterTheSummary) {
    const std::vector<std::string> inputs = mixedInputs();
    std::vector<std::string> arguments = {"convert"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {"-d", path("out")});
    const auto run = gemimg(arguments);
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_EQ(entries(path("out")),
              (std::vector<std::string>{"mono.png", "rgb24.png", "truncated.png"}));

    const std::vector<std::string> lines = linesOf(run.errors);
    ASSERT_EQ(lines.size(), 4u) << run.errors;
    EXPECT_EQ(lines[0].rfind("gemimg: warning: " + inputs[4] +
                                 ": the file is cut short: its image data runs out in row 3 of 8;",
                             0),
              0u);
    EXPECT_EQ(lines[1], "gemimg: converted 3 of 5 files into '" + path("out") + "' (2 failed)");
    EXPECT_EQ(lines[2], "gemimg: failed: " + inputs[1] +
                            ": not a GEM raster image: its header length is 0 words (a GEM "
                            "raster header has at least 8)");
    EXPECT_EQ(lines[3],
              "gemimg: failed: cannot read '" + inputs[2] + "': No such file or directory");
    // No temporary file is left behind by the files that failed.
    for (const auto &entry : fs::directory_iterator(path("out")))
        EXPECT_NE(entry.path().filename().string()[0], '.');
}

TEST_F(Batch, AllGoodIsExitStatus0AndTheFormatOptionNamesTheFiles) {
    const auto run = gemimg({"convert", samplePath("planar16.img"), samplePath("indexed8.img"),
                             "--format", "ppm", "-d", path("made/here")});
    // Only the last folder is made; its parent must exist.
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    EXPECT_EQ(run.errors.rfind("gemimg: cannot make the folder '" + path("made/here") + "': ", 0),
              0u);

    const auto made = gemimg({"convert", samplePath("planar16.img"), samplePath("indexed8.img"),
                              "--format", "ppm", "-d", path("made")});
    EXPECT_TRUE(made.exited && made.status == 0) << made.describe();
    EXPECT_EQ(made.errors, "gemimg: converted 2 of 2 files into '" + path("made") + "'\n");
    EXPECT_EQ(entries(path("made")), (std::vector<std::string>{"indexed8.ppm", "planar16.ppm"}));
}

TEST_F(Batch, TwoFilesOfOneNameDoNotOverwriteEachOther) {
    const std::string first = writeFile("a/picture.img", fileContents(samplePath("mono.img")));
    const std::string second = writeFile("b/picture.IMG", fileContents(samplePath("rgb24.img")));
    const auto run = gemimg({"convert", first, second, "-d", path("out")});
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.errors.find("gemimg: failed: " + second + ": '" + path("out/picture.png") +
                              "' is already converted from '" + first + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(gemimg::tooltest::readPng(path("out/picture.png")).width, 150u);
}

// One file after another, the bar shows the file under way and its rows.
TEST_F(Batch, ProgressBarOnlyOnATerminal) {
    const std::vector<std::string> arguments = {
        "convert", samplePath("mono.img"), samplePath("planar8.img"), "-d", path("out"), "-j", "1",
        // Planes 1 to 4 of the 8-plane file, which gives a warning to clear the bar for.
        "--planes", "module"};
    const auto plain = gemimg(arguments);
    ASSERT_TRUE(plain.exited && plain.status == 0) << plain.describe();
    EXPECT_EQ(plain.errors.find('\r'), std::string::npos) << plain.errors;

    gemimg::tooltest::RunOptions terminal;
    terminal.errorsToTerminal = true;
    const auto shown = gemimg(arguments, terminal);
    ASSERT_TRUE(shown.exited && shown.status == 0) << shown.describe();
    EXPECT_NE(shown.errors.find("\r\033[K[###############...............] 1/2 planar8.img"),
              std::string::npos)
        << shown.errors;
    // The bar is cleared before the warning and the summary, which read as on any stream.
    EXPECT_NE(shown.errors.find("\r\033[Kgemimg: warning: " + samplePath("planar8.img")),
              std::string::npos);
    EXPECT_NE(shown.errors.find("\r\033[Kgemimg: converted 2 of 2 files"), std::string::npos);
}

std::map<std::string, std::string> folderContents(const std::string &folder) {
    std::map<std::string, std::string> contents;
    for (const auto &entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = fileContents(entry.path().string());
    return contents;
}

class Jobs : public ToolTest, public testing::WithParamInterface<const char *> {
  protected:
    // A batch of many files: the samples again and again, files with warnings and files that fail,
    // and outputs of one name whose first input fails (the second is then converted) or converts
    // (the second then fails).
    std::vector<std::string> manyInputs() {
        const std::vector<uint8_t> notGem(20, 0);
        std::vector<std::string> inputs;
        const char *samples[] = {"mono.img", "planar16.img", "planar8.img", "indexed8.img",
                                 "rgb24.img"};
        for (int round = 0; round < 6; ++round) {
            for (const char *sample : samples)
                inputs.push_back(writeFile("in" + std::to_string(round) + "/" + sample,
                                           fileContents(samplePath(sample))));
            const std::string tag = std::to_string(round);
            inputs.push_back(writeFile("in/short" + tag + ".img", monoFile(16, 8, round % 8)));
            inputs.push_back(writeFile("in/bad" + tag + ".img", notGem));
            inputs.push_back(path("in/missing" + tag + ".img"));
        }
        inputs.push_back(writeFile("x/same.img", notGem));
        inputs.push_back(writeFile("y/same.img", fileContents(samplePath("mono.img"))));
        inputs.push_back(writeFile("z/same.img", fileContents(samplePath("rgb24.img"))));
        return inputs;
    }
};

TEST_P(Jobs, WriteAndSayWhatOneFileAfterAnotherDoes) {
    const std::vector<std::string> inputs = manyInputs();
    auto convert = [&](const std::vector<std::string> &jobs, const std::string &folder) {
        std::vector<std::string> arguments = {"convert", "--format", "ppm"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"-d", path(folder)});
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        return gemimg(arguments);
    };
    const auto inTurn = convert({"-j", "1"}, "one");
    ASSERT_TRUE(inTurn.exited && inTurn.status == 1) << inTurn.describe();
    const std::string jobs = GetParam();
    const auto atOnce = convert(
        jobs.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-j", jobs}, "many");
    EXPECT_TRUE(atOnce.exited && atOnce.status == 1) << atOnce.describe();
    // The same lines in the same order, but for the folder's name in the summary.
    std::string expected = inTurn.errors;
    for (std::size_t at; (at = expected.find(path("one"))) != std::string::npos;)
        expected.replace(at, path("one").size(), path("many"));
    EXPECT_EQ(atOnce.errors, expected);
    EXPECT_EQ(folderContents(path("many")), folderContents(path("one")));
    EXPECT_EQ(fileContents(path("many/same.ppm")), fileContents(path("one/same.ppm")));
}

// "": as many jobs as processors.
INSTANTIATE_TEST_SUITE_P(Counts, Jobs, testing::Values("2", "7", "64", "1000", ""),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return *info.param ? std::string("J") + info.param
                                                : std::string("Default");
                         });

TEST_F(Batch, JobsNeedAWholeNumberFromOneAndABatch) {
    const std::string mono = samplePath("mono.img");
    const std::vector<std::vector<std::string>> wrong = {
        {"convert", mono, "-d", path("out"), "-j", "0"},
        {"convert", mono, "-d", path("out"), "-j", "two"},
        {"convert", mono, "-d", path("out"), "--jobs=-3"},
        {"convert", mono, "-d", path("out"), "-j"},
        {"convert", mono, path("out.png"), "-j", "2"},
        {"info", mono, "-j", "2"}};
    for (const auto &arguments : wrong) {
        const auto run = gemimg(arguments);
        EXPECT_TRUE(run.exited && run.status == 2) << arguments.back() << ": " << run.describe();
        EXPECT_NE(run.errors.find("-j"), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(fs::exists(path("out")));
}

TEST_F(Batch, TheBarOfSeveralJobsCountsTheFilesDone) {
    gemimg::tooltest::RunOptions terminal;
    terminal.errorsToTerminal = true;
    const auto shown = gemimg({"convert", samplePath("mono.img"), samplePath("rgb24.img"),
                               samplePath("planar16.img"), "-d", path("out"), "-j", "3"},
                              terminal);
    ASSERT_TRUE(shown.exited && shown.status == 0) << shown.describe();
    EXPECT_NE(shown.errors.find("] 0/3 mono.img"), std::string::npos) << shown.errors;
    EXPECT_NE(shown.errors.find("[##############################] 3/3"), std::string::npos)
        << shown.errors;
}

// Signals in batches, whether the file system makes unnamed files or the command names its
// temporary files.
class BatchSignal : public ToolTest, public testing::WithParamInterface<TemporaryFiles> {};

// Several files being written when the signal comes: none is left half written, and those
// finished before it are whole. SIGINT, and signals the command used to die of at once.
TEST_P(BatchSignal, LeavesNoPartFileOfAnyJob) {
    GemImage image;
    image.header = headerFor(Layout::Mono, 65535, 65535, 1);
    const std::vector<uint8_t> huge = encodeFile(image);
    std::vector<std::string> arguments = {"convert", samplePath("mono.img")};
    for (int i = 0; i < 4; ++i)
        arguments.push_back(writeFile("huge" + std::to_string(i) + ".img", huge));
    arguments.insert(arguments.end(), {"--format", "pbm", "-d", path("out"), "-j", "5"});
    for (const int signal : {SIGINT, SIGQUIT, SIGUSR1, SIGXFSZ}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        fs::remove_all(path("out"));
        gemimg::tooltest::RunningCommand command(arguments, withTemporaryFiles(GetParam()));
        // Waits for the small file to be done and the four long ones under way. The small one
        // is looked for first: until it has its name, its own file counts as under way.
        auto underWay = [&] {
            return fs::exists(path("out/mono.pbm")) && outputsUnderWay(command, path("out")) == 4;
        };
        for (int i = 0; i < 20000 && !underWay(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(underWay()) << "the four long conversions are not all under way";
        command.sendSignal(signal);
        const auto run = command.wait();
        EXPECT_FALSE(run.exited) << run.describe();
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(entries(path("out")), std::vector<std::string>{"mono.pbm"});
        EXPECT_EQ(gemimg::tooltest::readPnm(path("out/mono.pbm")).width, 150u);
    }
}

// A signal in a batch of many small files, while jobs are still making new temporary files:
// none may make one once the signal has come, and none that another job made is left.
TEST_P(BatchSignal, AmidManyStartingJobsLeavesNoTemporaryFile) {
    const std::string mono = fileContents(samplePath("mono.img"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i)
        inputs.push_back(writeFile("in/m" + std::to_string(i) + ".img", mono));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string out = path("out" + std::to_string(round));
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"-d", out, "-j", "8"});
        gemimg::tooltest::RunningCommand command(arguments, withTemporaryFiles(GetParam()));
        // The signal comes once the first files are under way, a little later in each round.
        for (int i = 0; i < 20000 && !(fs::is_directory(out) && !fs::is_empty(out)); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 8)));
        command.sendSignal(SIGINT);
        const auto run = command.wait();
        ASSERT_TRUE(run.signal == SIGINT || (run.exited && run.status == 0)) << run.describe();
        for (const std::string &name : entries(out)) {
            if (name[0] == '.') {
                ADD_FAILURE() << "a temporary file is left: " << name;
                continue;
            }
            EXPECT_EQ(gemimg::tooltest::readPng(out + "/" + name).width, 150u) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BatchSignal,
                         testing::Values(TemporaryFiles::AsTheSystemAllows, TemporaryFiles::Named),
                         [](const auto &info) { return temporaryFilesName(info.param); });

} // namespace
