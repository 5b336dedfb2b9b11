/*
 * Attempts loads that must fail and checks that the HostError text names the path, or the
 * routines, at fault. Each test gets that text from loadError, which turns the exception into a
 * string to search.
 */
#include <gemimg/host/host_error.h>
#include <gemimg/host/module.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using gemimg::host::HostError;
using gemimg::host::Module;

std::string loadError(const std::string &path) {
    try {
        Module::load(path);
    } catch (const HostError &error) {
        return error.what();
    }
    // A load that succeeds gives an empty message, in which no name is found, so the tests below
    // fail.
    return {};
}

TEST(ModuleLoading, MissingFileIsNamed) {
    const std::string message = loadError("/nonexistent/gemfilter.so");
    EXPECT_NE(message.find("/nonexistent/gemfilter.so"), std::string::npos) << message;
}

TEST(ModuleLoading, FileThatIsNoSharedObjectIsNamed) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("gemimg_not_a_module_" + std::to_string(::getpid()) + ".so");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the load.
    std::ofstream(path) << "not a shared object\n";
    const std::string message = loadError(path.string());
    std::filesystem::remove(path);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
}

TEST(ModuleLoading, MissingRoutinesAreListedByName) {
    const std::string message = loadError(GEMIMG_PARTIAL_MODULE_PATH);
    EXPECT_NE(message.find(GEMIMG_PARTIAL_MODULE_PATH), std::string::npos) << message;
    EXPECT_NE(message.find("VwStreamRead"), std::string::npos) << message;
    EXPECT_NE(message.find("VwStreamReadRecord"), std::string::npos) << message;
    // An empty message would satisfy these two checks as well; the searches above rule that out.
    EXPECT_EQ(message.find("VwGetRtns"), std::string::npos) << "exported, so not missing";
    EXPECT_EQ(message.find("VwAllocProc"), std::string::npos) << "exported, so not missing";
}

} // namespace
