// The libFuzzer entry: each input is behaviour bytes and a file, driven through one stream.
#include "stream_harness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    gemimg::fuzz::abortOnFailure(true);
    gemimg::fuzz::driveStream({data, size});
    return 0;
}
