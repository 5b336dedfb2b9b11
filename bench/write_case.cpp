// Writes the file of one benchmark case, for programs that read files (the command, netpbm):
//   gemimg_bench_image CASE FILE
#include "bench_images.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using gemimg::bench::BenchCase;
    // A copy, so that appending the larger pictures leaves the shared list as it was; joined
    // before the argument check because the usage text names both kinds.
    std::vector<BenchCase> cases = gemimg::bench::benchCases();
    for (const BenchCase &c : gemimg::bench::fileCases())
        cases.push_back(c);
    if (argc != 3) {
        std::cerr << "usage: gemimg_bench_image CASE FILE\ncases:";
        for (const auto &c : cases)
            std::cerr << ' ' << c.name;
        std::cerr << "\n";
        return 2;
    }
    for (const auto &c : cases) {
        if (std::string(argv[1]) != c.name) continue;
        const auto image = c.build();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.file.data()),
                  static_cast<std::streamsize>(image.file.size()));
        // A failed open or write leaves the stream in a failed state, so this one test covers
        // opening, writing and flushing; without the flush, an error on bytes still buffered would
        // go unseen.
        if (!out.flush()) {
            std::cerr << "gemimg_bench_image: cannot write " << argv[2] << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << "gemimg_bench_image: no case " << argv[1] << "\n";
    return 2;
}
