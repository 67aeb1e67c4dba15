#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/pixel_arrays.h"

namespace strandel {

// What this machine charges for reading a 64-byte line that is not in cache, in
// arrays as large as a search's per-pixel arrays and allocated as they are.
// Scoring a candidate reads a few hundred to a few thousand such lines, so their
// cost times the lines a candidate reads bounds how fast a search at a size can be
// here, whatever it computes.

namespace {

constexpr std::size_t kLineBytes = 64;
constexpr std::size_t kWordsPerLine = kLineBytes / sizeof(std::uint64_t);
// Lines read per benchmark iteration: far more than any cache holds.
constexpr std::size_t kReads = std::size_t{1} << 20;

// Reads one word of each of `kReads` lines of an array of `state.range(0)`
// megabytes, in a random order or in order. Every read is independent of the
// others, so the processor overlaps as many as it can: this is the rate it
// sustains, not one read's latency.
void readLines(benchmark::State& state, bool randomOrder) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0)) * (1 << 20) / kLineBytes;
    PixelArray<std::uint64_t> array(lines * kWordsPerLine, 1);
    std::vector<std::uint32_t> order(kReads);
    if (randomOrder) {
        std::mt19937_64 generator(1);
        for (std::uint32_t& line : order) {
            line = static_cast<std::uint32_t>(generator() % lines);
        }
    } else {
        for (std::size_t k = 0; k < kReads; ++k) {
            order[k] = static_cast<std::uint32_t>(k % lines);
        }
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::uint32_t line : order) {
            sum += array[line * kWordsPerLine];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["time_per_line"] = benchmark::Counter(
        kReads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RandomLineReads(benchmark::State& state) {
    readLines(state, true);
}
BENCHMARK(BM_RandomLineReads)->ArgName("MB")->RangeMultiplier(4)->Range(1, 256);

void BM_InOrderLineReads(benchmark::State& state) {
    readLines(state, false);
}
BENCHMARK(BM_InOrderLineReads)->ArgName("MB")->RangeMultiplier(4)->Range(1, 256);

}  // namespace

}  // namespace strandel
