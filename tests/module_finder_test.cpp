// The finder every host uses: which places a host's kind looks at, in which order, and the one
// message that names them when none holds the module.
#include <gemimg/host/module_finder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gemimg::host::BuiltPlaces;
using gemimg::host::HostKind;
using gemimg::host::ModuleLookup;

// GEMIMG_MODULE as a test sets it, and as it was again afterwards.
class FinderTest : public ::testing::Test {
  protected:
    // Each test starts with the variable unset, so a module named in the developer's environment
    // cannot decide the result.
    void SetUp() override {
        // The value is copied before unsetenv, after which the pointer from getenv may no longer
        // be valid.
        if (const char *was = std::getenv("GEMIMG_MODULE")) saved_ = was;
        ::unsetenv("GEMIMG_MODULE");
        folder_ = gemimg::host::hostFolder().value_or(fs::path());
        // The expected places are built from this folder, so without it the test body must not
        // run; a fatal failure here skips the body, but TearDown still runs.
        ASSERT_FALSE(folder_.empty()) << "the test program's folder is not known";
        // The test's name in the folder's name keeps tests apart when they run at the same time in
        // separate processes.
        scratch_ = fs::temp_directory_path() /
                   ("gemimg-finder-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left, since a stale gemfilter.so would be found.
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("GEMIMG_MODULE", saved_->c_str(), 1);
        else
            ::unsetenv("GEMIMG_MODULE");
        fs::remove_all(scratch_);
    }

    // Creates a file, with its parent folders, below scratch_ and returns its path. The text in it
    // is no loadable module, which is enough because these tests choose a module and never load
    // one. The temporary stream is closed at the end of its statement, so the file is complete on
    // return.
    std::string touch(const std::string &name) const {
        const fs::path file = scratch_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "a module";
        return file.string();
    }

    fs::path folder_;  // of the test program, which the host library is linked into
    fs::path scratch_; // a folder of this test's own
    // Stays without a value if the variable was unset, which TearDown must tell from one set to an
    // empty string.
    std::optional<std::string> saved_;
};

TEST_F(FinderTest, EachKindLooksAtItsPlacesInOrderEachOnce) {
    const std::string module = "gemfilter-finder-test.so";
    // The absolute spelling of the relative folder "installed", so that the third case names one
    // place in two ways.
    const std::string configured = (folder_ / "installed").string();
    struct Case {
        const char *name;
        HostKind kind;
        BuiltPlaces built;
        std::vector<fs::path> places;
    };
    // BuiltPlaces holds the module's file name, a folder relative to the host's, and a configured
    // folder. Only BesideTheModule puts the host's own folder first. An empty folder adds no
    // place, and "." comes out as the host's folder, already listed. The expected paths are
    // normalized: from /t/bin, "../lib/gemimg" gives /t/lib/gemimg. The test creates none of these
    // files, so the list does not depend on what exists.
    const Case cases[] = {
        {"a plug-in: installed from its folder, then configured",
         HostKind::Plugin,
         {module, "../lib/gemimg", "/prefix/lib/gemimg"},
         {(folder_ / "../lib/gemimg" / module).lexically_normal(),
          fs::path("/prefix/lib/gemimg") / module}},
        {"a host beside the module looks beside itself first",
         HostKind::BesideTheModule,
         {module, "gemimg", "/prefix/lib/gemimg"},
         {folder_ / module, folder_ / "gemimg" / module, fs::path("/prefix/lib/gemimg") / module}},
        {"a place named twice is looked at once",
         HostKind::BesideTheModule,
         {module, "installed", configured},
         {folder_ / module, folder_ / "installed" / module}},
        {"the module folder from the host is its own",
         HostKind::BesideTheModule,
         {module, ".", ""},
         {folder_ / module}},
        {"no folders: nothing to look at", HostKind::Plugin, {module, "", ""}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gemimg::host::modulePlaces({c.kind, c.built}), c.places);
    }
}

TEST_F(FinderTest, AGivenPathComesFirstThenTheEnvironmentThenThePlaces) {
    const std::string installed = touch("lib/gemimg/gemfilter.so");
    // With the relative folder empty, the configured one is the only place, and it holds the file
    // just created.
    const ModuleLookup lookup(HostKind::Plugin,
                              {"gemfilter.so", "", (scratch_ / "lib/gemimg").string()});
    EXPECT_EQ(gemimg::host::chooseModule(lookup).path, installed);
    // An empty variable counts as unset.
    ::setenv("GEMIMG_MODULE", "", 1);
    EXPECT_EQ(gemimg::host::chooseModule(lookup).path, installed);
    // Named ones are taken as given, there or not, so that loading says what is wrong with them.
    ::setenv("GEMIMG_MODULE", "/nonexistent/from-the-environment.so", 1);
    EXPECT_EQ(gemimg::host::chooseModule(lookup).path, "/nonexistent/from-the-environment.so");
    ModuleLookup given = lookup;
    // The variable is still set and the installed file still exists, so this path has to win over
    // both.
    given.given = "/nonexistent/given.so";
    EXPECT_EQ(gemimg::host::chooseModule(given).path, "/nonexistent/given.so");
}

TEST_F(FinderTest, AFolderInAPlaceIsNoModule) {
    // A directory bearing the module's file name sits in the first place; a check for mere
    // existence would stop there instead of going on to b.
    fs::create_directories(scratch_ / "a" / "gemfilter.so");
    const std::string second = touch("b/gemfilter.so");
    const ModuleLookup lookup(
        HostKind::Plugin, {"gemfilter.so", (scratch_ / "a").string(), (scratch_ / "b").string()});
    const gemimg::host::ModuleChoice choice = gemimg::host::chooseModule(lookup);
    EXPECT_EQ(choice.path, second);
    // An empty failure goes with a path found; the next test checks the reverse, an empty path
    // with a message.
    EXPECT_EQ(choice.failure, "");
}

TEST_F(FinderTest, NotFoundNamesEveryPlaceAndHowToNameAModule) {
    // Neither file is created, so each lookup runs through all its places and fails.
    const std::string a = (scratch_ / "a" / "gemfilter.so").string();
    const std::string b = (scratch_ / "b" / "gemfilter.so").string();
    struct Case {
        BuiltPlaces built;
        std::string namedWith;
        std::string failure;
    };
    // The wording follows the number of places: two are joined by neither and nor, one "does not
    // exist", and with none the message says that no place is known. In the first case the folder
    // that is normally relative is absolute, and it is looked at as it stands, not below the
    // host's folder.
    const Case cases[] = {
        {{"gemfilter.so", (scratch_ / "a").string(), (scratch_ / "b").string()},
         "GEMIMG_MODULE",
         "the GEM filter module was not found: neither '" + a + "' nor '" + b +
             "' exists (name it with GEMIMG_MODULE)"},
        {{"gemfilter.so", "", (scratch_ / "a").string()},
         "--module PATH or GEMIMG_MODULE",
         "the GEM filter module was not found: '" + a +
             "' does not exist (name it with --module PATH or GEMIMG_MODULE)"},
        {{"gemfilter.so", "", ""},
         "GEMIMG_MODULE",
         "the GEM filter module was not found: no place to look in is known (name it with "
         "GEMIMG_MODULE)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        ModuleLookup lookup(HostKind::Plugin, c.built);
        // Each host can say how its user names a module; the text is placed unchanged in the
        // closing parentheses of the message.
        lookup.namedWith = c.namedWith;
        const gemimg::host::ModuleChoice choice = gemimg::host::chooseModule(lookup);
        EXPECT_EQ(choice.path, "");
        EXPECT_EQ(choice.failure, c.failure);
    }
}

} // namespace
