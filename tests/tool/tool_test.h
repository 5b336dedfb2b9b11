// Base of the command's tests: a scratch folder per test, and the command run with the module
// under test. Skipped when there is no module.
#ifndef GEMIMG_TESTS_TOOL_TOOL_TEST_H
#define GEMIMG_TESTS_TOOL_TOOL_TEST_H

#include "support/command_runner.h"
#include "support/image_files.h"
#include "support/module_test.h"

#include "support/gem_writer.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

class ToolTest : public ModuleTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A path in this test's scratch folder.
    std::string path(const std::string &name) const;
    std::string writeFile(const std::string &name, std::span<const uint8_t> bytes) const;
    std::string writeFile(const std::string &name, const std::string &text) const;
    // The names in a folder (the scratch folder by default), sorted.
    std::vector<std::string> entries(const std::string &folder = {}) const;

    gemimg::tooltest::RunResult gemimg(const std::vector<std::string> &arguments,
                                       const gemimg::tooltest::RunOptions &options = {}) const {
        return gemimg::tooltest::runCommand(arguments, options);
    }

    const std::string &scratch() const { return scratch_; }

  private:
    std::string scratch_;
};

// The file's bytes; empty when it cannot be read.
std::string fileContents(const std::string &path);
// A bundled sample: samples/<name> in the source tree.
std::string samplePath(const std::string &name);
// A file of ../shared/wild, or empty when that folder is absent.
std::string wildPath(const std::string &name);

// How the command makes the files it writes outputs to: as the file system allows (without a
// name, where it has O_TMPFILE), or under a hidden name always, as on a file system without
// O_TMPFILE.
enum class TemporaryFiles { AsTheSystemAllows, Named };
std::string temporaryFilesName(TemporaryFiles files);
void PrintTo(TemporaryFiles files, std::ostream *out);
// `options` with the command made to use named temporary files when asked.
gemimg::tooltest::RunOptions withTemporaryFiles(TemporaryFiles files,
                                                gemimg::tooltest::RunOptions options = {});
// Why the file system of `folder` makes no unnamed files that can be given a name at the end,
// or empty when it does.
std::string whyNoUnnamedFiles(const std::string &folder);
// How many outputs a running command is writing into `folder`: the temporary files it holds open
// there, named or not.
std::size_t outputsUnderWay(const gemimg::tooltest::RunningCommand &command,
                            const std::string &folder);

// A monochrome file whose header claims width x height and whose data codes `codedRows` rows,
// each byte of them `fileByte` as the file holds it (fewer rows than the height: a truncated
// file).
std::vector<uint8_t> monoFile(uint16_t width, uint16_t height, uint32_t codedRows,
                              uint8_t fileByte = 0x0F);

#endif
