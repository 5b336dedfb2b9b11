// The images the decoding benchmarks run on, built with the test writer at realistic sizes
// (a few megabytes of delivered rows each), so that the benchmarks need no files of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gemimg::bench {

struct BenchImage {
    std::vector<uint8_t> file; // the whole GEM raster file
    uint32_t rowBytes = 0;     // bytes of one delivered row
    uint32_t height = 0;       // rows delivered
    bool everyPlane = false;   // decoded by a host that asks for every plane

    uint64_t deliveredBytes() const { return uint64_t{rowBytes} * height; }
};

struct BenchCase {
    const char *name;
    const char *what; // one line for the reader of the results
    BenchImage (*build)();
};

// Every case, in the order they are reported.
const std::vector<BenchCase> &benchCases();
// Larger pictures for the whole-process benchmarks, written as files (gemimg_bench_image);
// too large to decode again and again in memory.
const std::vector<BenchCase> &fileCases();

} // namespace gemimg::bench
