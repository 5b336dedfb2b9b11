// Every way a conversion can fail around the image: the module, the input, the output and the
// command line. Each gives one line and exit status 2, and leaves an existing output as it was.
#include "tool_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// One row of the table behind ConversionError. The arguments are a function because the table is
// built before a test has its scratch folder; the test calls it with its own path().
struct ErrorCase {
    const char *name;
    // The arguments, given the scratch folder's path for a name.
    std::function<std::vector<std::string>(const std::function<std::string(const char *)> &)>
        arguments;
    // Handed to RunOptions::environment as it is: a value sets the variable, nothing removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // What standard error's one line holds, with "@" standing for the scratch folder.
    std::string message;
    bool needsUnprivileged = false; // permissions do not stop root, so root runs it as nobody
};

// Test names and messages show the case by its name.
void PrintTo(const ErrorCase &c, std::ostream *out) {
    *out << c.name;
}

// Stands in out.png and out.pbm before each run and is compared afterwards, so a failed conversion
// that truncates or replaces its output is noticed.
const std::string kPrevious = "the picture that was there before\n";

// Messages are compared as prefixes, so a row may stop where the rest depends on the system, as
// after "cannot load module '...': ". The lambdas capture by value because mono and colour are
// gone by the time a test calls them.
std::vector<ErrorCase> errorCases() {
    const std::string mono = samplePath("mono.img");
    const std::string colour = samplePath("planar16.img");
    using Path = std::function<std::string(const char *)>;
    return {
        {"module_missing",
         [=](const Path &p) {
             return std::vector<std::string>{"--module", p("none.so"), "convert", mono,
                                             p("out.png")};
         },
         {},
         "gemimg: cannot load module '@/none.so': "},
        {"module_from_environment_missing",
         [=](const Path &p) {
             // No --module is given here, so the path from the environment is the one the message
             // must name.
             return std::vector<std::string>{"convert", mono, p("out.png")};
         },
         {{"GEMIMG_MODULE", "/nonexistent/gemfilter.so"}},
         "gemimg: cannot load module '/nonexistent/gemfilter.so': "},
        {"module_not_a_library",
         [=](const Path &p) {
             // The file exists but is an image, so it is the loading that fails, not the search
             // for the file.
             return std::vector<std::string>{"--module", mono, "convert", mono, p("out.png")};
         },
         {},
         "gemimg: cannot load module '" + mono + "': "},
        {"module_without_routines",
         [=](const Path &p) {
             // The expected text ends after the first routine and its comma, leaving the rest of
             // the list open.
             return std::vector<std::string>{"--module", GEMIMG_PARTIAL_MODULE_PATH, "convert",
                                             mono, p("out.png")};
         },
         {},
         std::string("gemimg: module '") + GEMIMG_PARTIAL_MODULE_PATH +
             "' does not export: VwFreeProc, "},
        {"input_missing",
         [=](const Path &p) {
             return std::vector<std::string>{"convert", p("none.img"), p("out.png")};
         },
         {},
         "gemimg: cannot read '@/none.img': No such file or directory"},
        {"input_is_a_folder",
         [=](const Path &p) {
             // The test creates this folder before the command runs.
             return std::vector<std::string>{"convert", p("folder"), p("out.png")};
         },
         {},
         "gemimg: cannot read '@/folder': Is a directory"},
        {"input_is_not_a_file",
         [=](const Path &p) {
             return std::vector<std::string>{"convert", "/dev/null", p("out.png")};
         },
         {},
         "gemimg: cannot read '/dev/null': not a regular file or a pipe"},
        {"input_not_readable",
         [=](const Path &p) {
             // A copy of a valid image whose permissions the test removes, so only access can make
             // it fail.
             return std::vector<std::string>{"convert", p("locked.img"), p("out.png")};
         },
         {},
         "gemimg: cannot read '@/locked.img': Permission denied",
         true},
        {"output_folder_missing",
         [=](const Path &p) {
             return std::vector<std::string>{"convert", mono, p("none/out.png")};
         },
         {},
         "gemimg: cannot write '@/none/out.png': No such file or directory"},
        {"output_is_a_folder",
         [=](const Path &p) {
             // The format is given because the name "folder" has no extension to tell it from.
             return std::vector<std::string>{"convert", "-f", "png", mono, p("folder")};
         },
         {},
         "gemimg: cannot write '@/folder': Is a directory"},
        {"output_folder_read_only",
         [=](const Path &p) {
             // Reads the copy in the scratch folder, since nobody may be unable to reach the
             // original sample.
             return std::vector<std::string>{"convert", p("mono.img"), p("read-only/out.png")};
         },
         {},
         "gemimg: cannot write '@/read-only/out.png': Permission denied",
         true},
        {"pbm_of_a_colour_image",
         [=](const Path &p) {
             // out.pbm already exists with kPrevious in it, so this also shows that a refused
             // colour image leaves the old file alone.
             return std::vector<std::string>{"convert", colour, p("out.pbm")};
         },
         {},
         "gemimg: cannot write '@/out.pbm': PBM holds black and white only, and '" + colour +
             "' is a 16-colour image"},
        {"no_command",
         [=](const Path &) { return std::vector<std::string>{}; },
         {},
         "gemimg: no command given (see gemimg --help)"},
        {"unknown_command",
         [=](const Path &) {
             return std::vector<std::string>{"show", mono};
         },
         {},
         "gemimg: unknown command 'show'"},
        {"unknown_option",
         [=](const Path &p) {
             return std::vector<std::string>{"convert", "--fast", mono, p("out.png")};
         },
         {},
         "gemimg: unknown option '--fast'"},
        {"option_without_value",
         [=](const Path &) {
             // The option comes last, so no argument is left to be its value.
             return std::vector<std::string>{"convert", mono, "--format"};
         },
         {},
         "gemimg: --format needs a value"},
        {"convert_without_output",
         [=](const Path &) {
             return std::vector<std::string>{"convert", mono};
         },
         {},
         "gemimg: convert needs FILE and OUT, or FILE... -d DIR (see gemimg convert --help)"},
        {"unknown_extension",
         [=](const Path &p) {
             return std::vector<std::string>{"convert", mono, p("out.tiff")};
         },
         {},
         "gemimg: cannot tell the format of '@/out.tiff' from its extension"},
        {"unknown_format",
         [=](const Path &p) {
             // The output name has a usable extension, yet the unknown -f value must still be
             // refused.
             return std::vector<std::string>{"convert", "-f", "gif", mono, p("out.png")};
         },
         {},
         "gemimg: unknown format 'gif'"},
        {"standard_output_without_format",
         [=](const Path &) {
             return std::vector<std::string>{"convert", mono, "-"};
         },
         {},
         "gemimg: writing to standard output needs --format"},
        {"info_without_file",
         [=](const Path &) { return std::vector<std::string>{"info"}; },
         {},
         "gemimg: info needs a FILE"},
    };
}

// The search resumes behind the inserted folder, so an "@" in the folder's own name is not
// replaced again. With folder /tmp/x, "'@/none.so'" becomes "'/tmp/x/none.so'".
std::string replaced(std::string text, const std::string &folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos;
         at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

class ConversionError : public ToolTest, public testing::WithParamInterface<ErrorCase> {};

// Every case gets the same set of files and folders, whichever of them it uses, so that one set of
// checks fits all rows.
TEST_P(ConversionError, GivesOneLineAndExitStatus2AndLeavesTheOutputAlone) {
    const ErrorCase &c = GetParam();
    fs::create_directory(path("folder"));
    // Stays empty; mode 0555 below still lets the test list it at the end.
    fs::create_directory(path("read-only"));
    writeFile("mono.img", fileContents(samplePath("mono.img")));
    // Has to be written before its mode is set to 0, which would keep an ordinary user from
    // opening it for writing.
    writeFile("locked.img", fileContents(samplePath("mono.img")));
    ::chmod(path("locked.img").c_str(), 0);
    ::chmod(path("read-only").c_str(), 0555);
    writeFile("out.png", kPrevious);
    writeFile("out.pbm", kPrevious);

    gemimg::tooltest::RunOptions options;
    options.environment = c.environment;
    std::string program = gemimg::tooltest::commandPath();
    // An ordinary user is already stopped by the permissions and runs the command where it was
    // built.
    if (c.needsUnprivileged && ::geteuid() == 0) {
        // Run as nobody, who may not reach the build tree: the command and the module are
        // copied into the scratch folder, which nobody may enter.
        options.unprivileged = true;
        fs::create_directory(path("bin"));
        program = path("bin/gemimg");
        fs::copy_file(gemimg::tooltest::commandPath(), program);
        fs::copy_file(gemimg::testsupport::moduleUnderTestPath(), path("bin/gemfilter.so"));
        // Replaces the default GEMIMG_MODULE, which points to the module's original place.
        options.environment.emplace_back("GEMIMG_MODULE", path("bin/gemfilter.so"));
        fs::permissions(scratch(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
    }
    // Taken after all the setup, the bin folder included, so a difference later comes from the
    // command, such as a partial output left behind.
    const std::vector<std::string> before = entries();
    const auto run = gemimg::tooltest::runCommand(
        c.arguments([&](const char *name) { return path(name); }), options, program);
    EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
    // rfind with position 0 can match only at the very start, which makes this a prefix test; a
    // mismatch gives npos.
    EXPECT_EQ(run.errors.rfind(replaced(c.message, scratch()), 0), 0u) << run.errors;
    // The prefix leaves the end of the message open, so the newline count is what shows that
    // nothing follows the one line.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(fileContents(path("out.png")), kPrevious);
    EXPECT_EQ(fileContents(path("out.pbm")), kPrevious);
    EXPECT_TRUE(entries(path("read-only")).empty());
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, ConversionError, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase> &info) {
                             return std::string(info.param.name);
                         });

class CommandLine : public ToolTest {};

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "Usage: gemimg COMMAND"},
        {{"-h"}, "Usage: gemimg COMMAND"},
        {{"convert", "--help"}, "Usage: gemimg convert"},
        {{"help", "convert"}, "Usage: gemimg convert"},
        {{"info", "-h"}, "Usage: gemimg info"},
        {{"--version"}, "gemimg " GEMIMG_VERSION "\n"},
    };
    for (const auto &[arguments, start] : cases) {
        SCOPED_TRACE(arguments.front());
        const auto run = gemimg(arguments);
        EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
        // Only the beginning is compared. The version row includes the newline, so it also fixes
        // where the version ends.
        EXPECT_EQ(run.output.rfind(start, 0), 0u) << run.output;
        EXPECT_EQ(run.errors, "");
    }
    // The choices a user has to know are spelt out where they look.
    const std::string convertHelp = gemimg({"convert", "--help"}).output;
    // These phrases must each stand on one line of the help text: a line break inside one makes
    // the search fail.
    EXPECT_NE(convertHelp.find("entries 16 to 255 as the grey level of their own index"),
              std::string::npos);
    EXPECT_NE(convertHelp.find("a delivered bit 1 is white"), std::string::npos);
}

TEST_F(CommandLine, OptionsMayComeAnywhereAndDoubleDashEndsThem) {
    // A name with a leading dash would be taken for an option if "--" did not come before it.
    fs::copy_file(samplePath("mono.img"), path("-odd.img"));
    gemimg::tooltest::RunOptions here;
    // Running inside the scratch folder allows the bare name; a full path would start with a slash
    // and not put "--" to the test.
    here.workingFolder = scratch();
    const auto run = gemimg({"convert", "--", "-odd.img", "out.pbm"}, here);
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe();
    // The extension .out names no format, so the result depends on --format being accepted after
    // both file names.
    const auto late =
        gemimg({"convert", samplePath("mono.img"), path("late.out"), "--format", "pbm"});
    EXPECT_TRUE(late.exited && late.status == 0) << late.describe();
    // Both runs convert the same sample to PBM, so equal bytes show that the late option took
    // effect.
    EXPECT_EQ(fileContents(path("late.out")), fileContents(path("out.pbm")));
}

} // namespace
