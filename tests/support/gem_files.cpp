/*
 * Lists the image files the tests read: a fixed set of sample names, not checked for existence,
 * then the .img files of a second directory.
 */
#include "gem_files.h"

#include <algorithm>
#include <filesystem>

namespace gemimg::testsupport {
namespace fs = std::filesystem;

std::vector<std::string> sampleAndWildFiles() {
    std::vector<std::string> paths;
    for (const char *name :
         {"mono.img", "planar16.img", "planar8.img", "indexed8.img", "rgb24.img"})
        paths.push_back((fs::path(GEMIMG_SAMPLES_DIR) / name).string());
    std::vector<std::string> wild;
    std::error_code error;
    // With the error_code overload a missing directory answers false instead of throwing.
    if (fs::is_directory(GEMIMG_WILD_DIR, error))
        for (const auto &entry : fs::directory_iterator(GEMIMG_WILD_DIR))
            if (entry.path().extension() == ".img") wild.push_back(entry.path().string());
    // directory_iterator gives no fixed order, so sorting keeps the list stable between runs.
    std::sort(wild.begin(), wild.end());
    paths.insert(paths.end(), wild.begin(), wild.end());
    return paths;
}

} // namespace gemimg::testsupport
