// Decoding speed of the module as a host sees it: each image is decoded whole through the host
// library, from memory, into a row sink that reads every delivered byte. Beside each case a
// baseline copies the same bytes with memcpy, in rows of the same length, into the same sink;
// the console shows each case's speed as a percentage of its baseline's (column pct_memcpy), so
// the ratio comes from one run on one machine. Each image is decoded twice: in one go
// (decode/) and with the stream paused after every row (paused/), as a document viewer reads.
#include "bench_images.h"
#include "decode_case.h"

#include "support/module_under_test.h"

#include <benchmark/benchmark.h>
#include <gemimg/host/host_error.h>

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>

#include <unistd.h>

namespace gemimg::bench {
namespace {

constexpr const char *kBaselinePrefix = "memcpy/";
constexpr const char *kDecodePrefix = "decode/";
constexpr const char *kPausedPrefix = "paused/";
constexpr const char *kRatioColumn = "pct_memcpy";

// Images are built on first use, so that a filtered run builds only what it measures.
const BenchImage &imageFor(std::size_t index) {
    static std::vector<std::optional<BenchImage>> images(benchCases().size());
    if (!images[index]) images[index] = benchCases()[index].build();
    return *images[index];
}

void decodeImage(benchmark::State &state, const host::Module &module, std::size_t index,
                 bool pauseAfterEveryRow) {
    const BenchImage &image = imageFor(index);
    testhost::MemoryFile file(std::span<const uint8_t>(image.file));
    RowSink sink(pauseAfterEveryRow);
    for (auto _ : state) {
        if (!decodeOnce(module, file, sink, image.everyPlane)) {
            state.SkipWithError("the module does not open the image");
            return;
        }
    }
    if (sink.bytes() != image.deliveredBytes() * state.iterations()) {
        state.SkipWithError("the module delivered another number of bytes than the image holds");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(image.deliveredBytes() * state.iterations()));
}

void copyRows(benchmark::State &state, std::size_t index) {
    const BenchImage &image = imageFor(index);
    std::vector<uint8_t> source(image.deliveredBytes());
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::vector<uint8_t> row(image.rowBytes);
    RowSink sink;
    for (auto _ : state) {
        for (uint32_t r = 0; r < image.height; ++r) {
            std::memcpy(row.data(), source.data() + std::size_t{r} * image.rowBytes,
                        image.rowBytes);
            sink.take(row.data(), row.size());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(image.deliveredBytes() * state.iterations()));
}

// The console report with one more column: a decoding case's bytes per second as a percentage
// of those of the memcpy baseline of the same case (and the same aggregate, with repetitions).
// Baselines show 100, so that every row has the same columns.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> annotated = runs;
        for (Run &run : annotated) {
            // A ratio of spreads (stddev, cv) would mean nothing.
            const std::string &aggregate = run.aggregate_name;
            if (run.error_occurred ||
                !(aggregate.empty() || aggregate == "mean" || aggregate == "median"))
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string &name = run.run_name.function_name;
            if (name.starts_with(kBaselinePrefix)) {
                baseline_[keyOf(name, kBaselinePrefix, run)] = rate->second.value;
                run.counters[kRatioColumn] = benchmark::Counter(100);
            } else if (const char *prefix = decodingPrefixOf(name)) {
                const auto base = baseline_.find(keyOf(name, prefix, run));
                if (base != baseline_.end() && base->second > 0)
                    run.counters[kRatioColumn] =
                        benchmark::Counter(100 * rate->second.value / base->second);
            }
        }
        ConsoleReporter::ReportRuns(annotated);
    }

  protected:
    // Once: rows without the column (stddev, cv) would otherwise bring the header back.
    void PrintHeader(const Run &run) override {
        if (headerShown_) return;
        headerShown_ = true;
        ConsoleReporter::PrintHeader(run);
    }

  private:
    static const char *decodingPrefixOf(const std::string &name) {
        if (name.starts_with(kDecodePrefix)) return kDecodePrefix;
        if (name.starts_with(kPausedPrefix)) return kPausedPrefix;
        return nullptr;
    }
    static std::string keyOf(const std::string &name, const char *prefix, const Run &run) {
        return name.substr(std::strlen(prefix)) + "/" + run.aggregate_name;
    }

    std::map<std::string, double> baseline_;
    bool headerShown_ = false;
};

} // namespace
} // namespace gemimg::bench

int main(int argc, char **argv) {
    using namespace gemimg;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::string buildType = GEMIMG_BUILD_TYPE;
    if (buildType != "Release")
        std::cerr << "warning: a " << buildType
                  << " build; figures for comparison come from -DCMAKE_BUILD_TYPE=Release\n";
    const host::Module *module = nullptr;
    try {
        module = &testsupport::moduleUnderTest();
    } catch (const host::HostError &error) {
        std::cerr << "gemimg_bench: " << error.what() << "\n";
        return 1;
    }
    benchmark::AddCustomContext("build type", buildType);
    benchmark::AddCustomContext("module", module->path());

    const auto &cases = bench::benchCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = cases[i].name;
        benchmark::RegisterBenchmark((bench::kBaselinePrefix + name).c_str(),
                                     [i](benchmark::State &state) { bench::copyRows(state, i); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (bench::kDecodePrefix + name).c_str(),
            [module, i](benchmark::State &state) { bench::decodeImage(state, *module, i, false); })
            ->Unit(benchmark::kMillisecond);
        // The same image, the stream paused after every row and read on by the next call.
        benchmark::RegisterBenchmark(
            (bench::kPausedPrefix + name).c_str(),
            [module, i](benchmark::State &state) { bench::decodeImage(state, *module, i, true); })
            ->Unit(benchmark::kMillisecond);
    }

    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
