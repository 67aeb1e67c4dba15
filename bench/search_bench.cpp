// Iterations per second of the whole search (workers, selection and commit) at
// 256 x 256 and 512 x 512, from the flat average-colour picture with a fixed seed,
// so that every run measures the same iterations.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/example_pictures.h"
#include "driver/progress_line.h"
#include "search/strandel.h"

namespace {

constexpr std::uint32_t kSeed = 1;

// The loop prints a progress line per odd iteration; while it runs they go to
// /dev/null so that only the benchmark's report reaches the console.
class QuietStandardOutput {
  public:
    QuietStandardOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStandardOutput() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

  private:
    int saved_ = -1;
};

void searchIterations(benchmark::State& state, int scale, SearchMethod method) {
    const BenchPicture& example = examplePicture(false);
    if (example.pixels.empty()) {
        state.SkipWithError("cannot read the bundled example picture");
        return;
    }
    const BenchPicture& target = examplePicture(scale == 2);
    SearchOptions options;
    options.target = target.pixels.data();
    options.width = target.width;
    options.height = target.height;
    options.seed = kSeed;
    options.method = method;
    const StartedSearch started = startSearch(options);
    if (started.search == nullptr) {
        state.SkipWithError("cannot set up the search");
        return;
    }
    {
        const QuietStandardOutput quiet;
        for (auto _ : state) {
            printProgressLine(runIteration(*started.search));
        }
    }
    state.counters["iterations_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["curves_accepted"] = static_cast<double>(acceptedCurveCount(*started.search));
    stopSearch(started.search);
}

// Real time: the work is done on the worker threads, not the timing one.
BENCHMARK_CAPTURE(searchIterations, wholeCanvas256x256, 1, SearchMethod::wholeCanvas)
    ->Iterations(32)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, wholeCanvas512x512, 2, SearchMethod::wholeCanvas)
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, incremental256x256, 1, SearchMethod::incremental)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, incremental512x512, 2, SearchMethod::incremental)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, fit256x256, 1, SearchMethod::fit)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, fit512x512, 2, SearchMethod::fit)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
