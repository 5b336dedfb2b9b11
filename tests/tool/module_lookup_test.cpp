// Which module the command loads: --module, then GEMIMG_MODULE, then gemfilter.so beside the
// program, then the installed one from the program's folder, then the one in the module folder
// of the configured prefix.
#include "tool_test.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs a copy of the command from a small install-like tree and finds out which module it picked.
// The tests put a working or a broken module at the places searched, then read the choice from the
// exit status and from the path named in the error. SetUp has to fill in the paths before anything
// is placed or run.
class ModuleLookup : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (IsSkipped()) return;
        // A copy of the program in an install-like tree of its own.
        program_ = path(std::string(GEMIMG_INSTALL_BINDIR) + "/gemimg");
        beside_ = path(std::string(GEMIMG_INSTALL_BINDIR) + "/gemfilter.so");
        // The path is normalised as text because the tests compare it character by character with
        // the command's message.
        installed_ =
            (fs::path(path(GEMIMG_INSTALL_MODULEDIR)) / "gemfilter.so").lexically_normal().string();
        configured_ = (fs::path(GEMIMG_INSTALL_PREFIX) / GEMIMG_INSTALL_MODULEDIR / "gemfilter.so")
                          .lexically_normal()
                          .string();
        // copy_file does not create folders, so both must exist before the program or a module is
        // copied in.
        fs::create_directories(fs::path(program_).parent_path());
        fs::create_directories(fs::path(installed_).parent_path());
        fs::copy_file(gemimg::tooltest::commandPath(), program_);
    }

    // Without an environment argument the variable is absent; an empty string sets it to nothing,
    // which is a separate case. The module option goes before the subcommand.
    gemimg::tooltest::RunResult run(std::vector<std::string> moduleOption = {},
                                    std::optional<std::string> environment = std::nullopt) {
        gemimg::tooltest::RunOptions options;
        options.environment = {{"GEMIMG_MODULE", environment}};
        std::vector<std::string> arguments = std::move(moduleOption);
        arguments.insert(arguments.end(), {"convert", samplePath("mono.img"), path("out.pbm")});
        return gemimg::tooltest::runCommand(arguments, options, program_);
    }

    // Overwriting is needed because a test may put a working module where a broken one already
    // lies.
    static void placeModule(const std::string &at) {
        fs::copy_file(gemimg::testsupport::moduleUnderTestPath(), at,
                      fs::copy_options::overwrite_existing);
    }
    // writeFile takes a name inside the scratch folder, so the absolute path is made relative to
    // it first; the place must therefore lie in that folder.
    void placeBrokenModule(const std::string &at) const {
        writeFile(fs::relative(at, scratch()).string(), "not a module");
    }

    std::string program_;
    std::string beside_;
    std::string installed_;
    // Lies under the real configured prefix, outside the scratch folder, so the tests only look at
    // it and never write there.
    std::string configured_;
};

TEST_F(ModuleLookup, WithoutAnyModuleEveryPlaceIsNamedInOrder) {
    // A module really installed on this machine would be found last and the expected error would
    // not come.
    if (fs::exists(configured_)) GTEST_SKIP() << "a module is installed at " << configured_;
    const auto result = run();
    EXPECT_TRUE(result.exited && result.status == 2) << result.describe();
    EXPECT_EQ(result.errors, "gemimg: the GEM filter module was not found: neither '" + beside_ +
                                 "' nor '" + installed_ + "' nor '" + configured_ +
                                 "' exists (name it with --module PATH or GEMIMG_MODULE)\n");
}

TEST_F(ModuleLookup, InstalledModuleIsFoundFromTheProgramsFolder) {
    placeModule(installed_);
    const auto result = run();
    EXPECT_TRUE(result.exited && result.status == 0) << result.describe();
}

TEST_F(ModuleLookup, ModuleBesideTheProgramComesFirst) {
    placeModule(beside_);
    placeBrokenModule(installed_);
    EXPECT_EQ(run().status, 0);
    // Now the places are swapped: a module that exists but cannot be loaded ends the search, and
    // the good installed one is not tried in its stead.
    placeBrokenModule(beside_);
    placeModule(installed_);
    const auto result = run();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors.rfind("gemimg: cannot load module '" + beside_ + "'", 0), 0u)
        << result.errors;
}

TEST_F(ModuleLookup, OptionComesBeforeTheEnvironmentAndTheEnvironmentBeforeTheFolders) {
    // Acts as a tripwire: a lookup that wrongly went on to the folders would stop at this file and
    // fail.
    placeBrokenModule(beside_);
    const std::string good = gemimg::testsupport::moduleUnderTestPath();
    const std::string missing = path("missing.so");
    EXPECT_EQ(run({}, good).status, 0);
    EXPECT_EQ(run({"--module", good}, missing).status, 0);
    // A missing file named by the option is an error even though the variable names a good module.
    const auto optionWins = run({"--module", missing}, good);
    EXPECT_EQ(optionWins.status, 2);
    EXPECT_EQ(optionWins.errors.rfind("gemimg: cannot load module '" + missing + "'", 0), 0u);
    // An empty variable counts as unset.
    const auto empty = run({}, "");
    // The error names the file beside the program, which shows that the search moved on to the
    // folders.
    EXPECT_EQ(empty.errors.rfind("gemimg: cannot load module '" + beside_ + "'", 0), 0u)
        << empty.errors;
}

} // namespace
