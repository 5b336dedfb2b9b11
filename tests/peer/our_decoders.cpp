/*
 * Decodes one GEM file by two routes, the module called through the host library and the gemimg
 * command run as a child process, and finds where two rasters part. The command route puts the
 * bytes in a scratch file, runs the command on it and reads back the file it wrote. A caller gets
 * the path from gemimgCommand() first and passes it to the conversions.
 */
#include "our_decoders.h"

#include "programs.h"
#include "support/module_under_test.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace gemimg::peer {

testhost::DecodedImage decodeWithModule(const host::Module &module, std::span<const uint8_t> gem) {
    return testhost::decodeAll(module, gem);
}

std::optional<std::string> gemimgCommand() {
#ifdef GEMIMG_COMMAND_PATH
    // The path is fixed at build time, so the disk is checked at run time: a path with nothing
    // there gives nullopt.
    if (std::filesystem::exists(GEMIMG_COMMAND_PATH)) return std::string(GEMIMG_COMMAND_PATH);
#endif
    return std::nullopt;
}

std::vector<uint8_t> convertWithGemimg(const std::string &command, std::span<const uint8_t> gem,
                                       const std::string &extension,
                                       const std::vector<std::string> &options) {
    const std::string in = scratchFile(".img", gem);
    const std::string out = scratchPath("." + extension);
    std::vector<std::string> argv = {
        command, "convert", "--module", testsupport::moduleUnderTestPath(), in, out};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProgramRun run = runProgram(argv);
    if (!run.succeeded()) throw std::runtime_error(run.describe("gemimg convert"));
    std::vector<uint8_t> written = readFileBytes(out);
    std::error_code ignored;
    std::filesystem::remove(in, ignored);
    std::filesystem::remove(out, ignored);
    return written;
}

PnmImage convertWithGemimgToPnm(const std::string &command, std::span<const uint8_t> gem,
                                const std::string &extension,
                                const std::vector<std::string> &options) {
    return parsePnm(convertWithGemimg(command, gem, extension, options));
}

long firstDifferentRow(std::span<const uint8_t> a, std::span<const uint8_t> b,
                       std::size_t rowBytes) {
    if (rowBytes == 0) return a.size() == b.size() ? -1 : 0;
    // std::mismatch gets no end for b here, so the range is cut to the shorter length to keep it
    // from reading past b.
    const std::size_t common = std::min(a.size(), b.size());
    const auto [at, ignored] =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    if (at != a.begin() + static_cast<std::ptrdiff_t>(common))
        return static_cast<long>((at - a.begin()) / static_cast<std::ptrdiff_t>(rowBytes));
    // One raster is a prefix of the other here. With 2-byte rows, 6 bytes against 4 give 4 / 2 =
    // row 2, the first the shorter one lacks.
    return a.size() == b.size() ? -1 : static_cast<long>(common / rowBytes);
}

} // namespace gemimg::peer
