#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/outputs.h"

namespace strandel {

// Replacing a snapshot's outputs as the console does: a 32-bit BMP, a PNG and the
// SVG of 20000 curves of a noisy picture `state.range(0)` pixels a side, in a
// scratch folder, each file flushed to disk and renamed. The process's peak
// resident memory after the runs is reported beside the time.

namespace {

constexpr std::size_t kCurveCount = 20000;

void BM_WriteOutputs(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    std::mt19937 generator(5);
    std::vector<PackedColor> picture(static_cast<std::size_t>(side) * side);
    for (PackedColor& pixel : picture) {
        pixel = static_cast<PackedColor>(generator() & 0xFFFFFF);
    }
    std::vector<Curve> curves(kCurveCount);
    for (Curve& curve : curves) {
        const auto coordinate = [&] { return static_cast<std::int32_t>(generator() % side); };
        curve = {coordinate(),
                 coordinate(),
                 coordinate(),
                 coordinate(),
                 coordinate(),
                 coordinate(),
                 static_cast<PackedColor>(generator() & 0xFFFFFF)};
    }
    const Snapshot snapshot{picture.data(), side, side, 0x808080, curves.data(), curves.size()};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("strandel-write-bench-" + std::to_string(side));
    std::filesystem::create_directories(folder);
    const std::vector<OutputFile> outputs = {{(folder / "out.bmp").string(), OutputFormat::bitmap},
                                             {(folder / "out.png").string(), OutputFormat::png},
                                             {(folder / "out.svg").string(), OutputFormat::svg}};
    for (auto _ : state) {
        if (!writeOutputs(outputs, snapshot)) {
            state.SkipWithError("the outputs could not be written");
            break;
        }
    }
    std::filesystem::remove_all(folder);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_WriteOutputs)->ArgName("side")->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace strandel
