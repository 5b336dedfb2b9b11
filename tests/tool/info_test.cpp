// gemimg info: what the module reports for each sample, and the header words as read.
#include "tool_test.h"

namespace {

// Runs the command's info subcommand and checks its standard output, standard error and exit
// status together. The sample tests look for expected fragments of the description, while the
// error tests mix good and bad arguments to see that one failure neither stops the run nor gets
// lost. The last test turns to the output stream itself, and includes --help and --version because
// they print there too.
class Info : public ToolTest {};

TEST_F(Info, DescribesEachSampleAsTheModuleReadsIt) {
    // Each expected string is searched for on its own, so neither the order of the lines nor any
    // further output is checked. The numbers belong together: mono.img is 150 pixels wide at 1 bit
    // each, which is 18.75 bytes and so 19 row bytes, and its width and height return as the
    // header words 150 and 96.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"mono.img",
         {"  format         GEM Bitmap (IMG)\n", "  image type     TypeMono (a monochrome image)\n",
          "  width          150 pixels\n", "  height         96 rows\n", "  bits per pixel 1\n",
          "  resolution     100 x 100 dpi\n", "  row bytes      19\n", "  palette        none\n",
          "  header words   1 8 1 2 254 254 150 96 (version,"}},
        {"planar16.img",
         {"  image type     TypePlanar16 (a 16-colour image)\n", "  row bytes      51\n",
          "  palette        16 colours from the module\n",
          "                   0 #000000    1 #008080    2 #800080    3 #000080\n",
          "                  12 #ffff00   13 #00ff00   14 #ff0000   15 #ffffff\n"}},
        {"indexed8.img",
         {"  image type     TypeIndexed8 (an 8-bit indexed image)\n", "  row bytes      101\n",
          "16 colours from the module; gemimg writes indexes 16 to 255 as grey levels\n",
          "  header words   1 9 8 2 254 254 100 60 1 (version, header length, planes, pattern "
          "length, pixel width, pixel height, width, height, mode)\n"}},
        {"rgb24.img",
         {"  image type     TypeRgb24 (a 24-bit RGB image)\n", "  bits per pixel 24\n",
          "  row bytes      226\n", "  palette        none\n"}},
    };
    for (const auto &[name, lines] : cases) {
        SCOPED_TRACE(name);
        const auto run = gemimg({"info", samplePath(name)});
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        // With a start position of 0, rfind can match only at the beginning, so this asks whether
        // the output starts with the file's path.
        EXPECT_EQ(run.output.rfind(samplePath(name) + "\n", 0), 0u);
        for (const std::string &line : lines)
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\nin\n" << run.output;
    }
}

TEST_F(Info, GoesOnPastABadFileAndReportsTheWorstStatus) {
    const std::string bad = writeFile("bad.img", std::string(20, 'x'));
    // The bad file stands between two good ones, so the status 1 it causes must survive the
    // success that follows.
    const auto run = gemimg({"info", samplePath("mono.img"), bad, samplePath("rgb24.img")});
    EXPECT_TRUE(run.exited && run.status == 1) << run.describe();
    EXPECT_NE(run.output.find(samplePath("mono.img") + "\n"), std::string::npos);
    // The two leading newlines also check that a blank line parts this description from the one
    // before it.
    EXPECT_NE(run.output.find("\n\n" + samplePath("rgb24.img") + "\n"), std::string::npos);
    EXPECT_EQ(run.errors.rfind("gemimg: " + bad + ": not a GEM raster image: ", 0), 0u);

    // A file that is not there gives 2, where unusable content gave 1.
    const auto missing = gemimg({"info", path("none.img"), samplePath("mono.img")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("GEM Bitmap (IMG)"), std::string::npos);
}

TEST_F(Info, ExtendedHeaderIsShownAsSkipped) {
    if (wildPath("rtr_dialog.img").empty()) GTEST_SKIP() << "../shared/wild is absent";
    const auto run = gemimg({"info", wildPath("rtr_dialog.img")});
    ASSERT_EQ(run.status, 0) << run.describe();
    // The 59 words less the 51 of the extension leave 8, the header length that mono.img reports.
    EXPECT_NE(
        run.output.find("  header length  59 words, of which 51 are an XIMG extension (skipped)\n"),
        std::string::npos)
        << run.output;
}

// What is printed and cannot be written is a failure: a script must not take a lost description,
// or a lost help text, for one that was shown.
TEST_F(Info, StandardOutputThatCannotBeWrittenIsExitStatus2) {
    // Linux's /dev/full opens normally but refuses every write for lack of space, whereas "closed"
    // is matched below with a bad descriptor.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"info", samplePath("mono.img")}, "/dev/full"},
        {{"info", samplePath("mono.img")}, "closed"},
        {{"info", samplePath("mono.img"), samplePath("rgb24.img")}, "/dev/full"},
        {{"--help"}, "/dev/full"},
        {{"--version"}, "closed"},
    };
    for (const auto &[arguments, output] : cases) {
        SCOPED_TRACE(arguments.front() + " to " + output);
        gemimg::tooltest::RunOptions options;
        options.standardOutput = output;
        const auto run = gemimg(arguments, options);
        EXPECT_TRUE(run.exited && run.status == 2) << run.describe();
        // The whole of standard error is compared, so the case with two files must give one
        // message, not one for each file.
        EXPECT_EQ(run.errors, "gemimg: cannot write standard output: " +
                                  std::string(output == "closed" ? "Bad file descriptor"
                                                                 : "No space left on device") +
                                  "\n");
    }
}

} // namespace
