// Decodes one benchmark image a given number of times and nothing else: a fixed amount of work
// for counting instructions, which stay comparable on a loaded machine where times do not.
//   valgrind --tool=callgrind --toggle-collect='*decodeOnce*' gemimg_decode_count mono_text 3
// With "paused" after the count, the stream is paused after every row and read on at once.
#include "bench_images.h"
#include "decode_case.h"

#include "support/module_under_test.h"

#include <gemimg/host/host_error.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    using namespace gemimg;
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: gemimg_decode_count CASE [TIMES [paused]]\ncases:";
        for (const auto &c : bench::benchCases())
            std::cerr << ' ' << c.name;
        std::cerr << "\n";
        return 2;
    }
    const std::string name = argv[1];
    const int times = argc >= 3 ? std::atoi(argv[2]) : 1;
    const bool paused = argc == 4 && std::string(argv[3]) == "paused";
    for (const auto &c : bench::benchCases()) {
        if (name != c.name) continue;
        try {
            const bench::BenchImage image = c.build();
            testhost::MemoryFile file(std::span<const uint8_t>(image.file));
            bench::RowSink sink(paused);
            for (int i = 0; i < times; ++i)
                if (!bench::decodeOnce(testsupport::moduleUnderTest(), file, sink,
                                       image.everyPlane))
                    return 1;
            std::cout << name << ": " << times << " x " << image.deliveredBytes()
                      << " delivered bytes\n";
            return sink.bytes() == image.deliveredBytes() * static_cast<uint64_t>(times) ? 0 : 1;
        } catch (const host::HostError &error) {
            std::cerr << "gemimg_decode_count: " << error.what() << "\n";
            return 1;
        }
    }
    std::cerr << "gemimg_decode_count: no case " << name << "\n";
    return 2;
}
