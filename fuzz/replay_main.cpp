// Runs the stream harness over every file in the folders (or files) given, without libFuzzer:
// the seed corpus and every input that ever failed are replayed in each build, so a fixed fault
// stays fixed. Exits 1 when a check fails or the first folder holds no input.
#include "stream_harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsIn(const fs::path &place) {
    std::vector<fs::path> inputs;
    if (fs::is_regular_file(place)) {
        inputs.push_back(place);
    } else if (fs::is_directory(place)) {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(place))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.' &&
                entry.path().filename() != "README.md")
                inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS [MORE...]\n";
        return 2;
    }
    int failures = 0;
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> inputs = inputsIn(argv[i]);
        if (i == 1 && inputs.empty()) {
            std::cerr << "no inputs in " << argv[i] << "\n";
            return 1;
        }
        for (const fs::path &path : inputs) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
            const std::string failure = gemimg::fuzz::driveStream(bytes);
            ++replayed;
            if (!failure.empty()) {
                std::cerr << path.string() << ": " << failure << "\n";
                ++failures;
            }
        }
    }
    std::cout << "replayed " << replayed << " inputs, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}
