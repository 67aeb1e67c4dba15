// Iterations per second of the whole search (workers, selection and commit) at
// 256 x 256 and 512 x 512, from the flat average-colour picture with a fixed seed,
// so that every run measures the same iterations.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "bench/example_pictures.h"
#include "driver/average_color.h"
#include "driver/incremental_search.h"
#include "driver/iteration_loop.h"
#include "driver/search_setup.h"
#include "driver/whole_canvas_search.h"
#include "files/bitmap.h"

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

void searchIterations(benchmark::State& state, int scale, const SearchMethod* method) {
    // The workers are never stopped, so the target and everything the search
    // shares stay allocated until the process ends.
    const BenchPicture& example = examplePicture(false);
    if (example.pixels.empty()) {
        state.SkipWithError("cannot read the bundled example picture");
        return;
    }
    const BenchPicture& target = examplePicture(scale == 2);
    auto* storage = new SearchStorage;
    Drawing drawing;
    drawing.background = averageColor(target.pixels.data(), target.width, target.height);
    const SearchStart start{target.pixels.data(), target.width, target.height, drawing.background,
                            kSeed};
    if (!prepareSearch(*storage, *method, start) || !startWorkers(*storage)) {
        state.SkipWithError("cannot set up the search");
        return;
    }
    static std::atomic<bool> noSnapshot{false};
    {
        const QuietStandardOutput quiet;
        for (auto _ : state) {
            runIterationLoop(storage->context, storage->slots, 1, drawing, noSnapshot);
        }
    }
    state.counters["iterations_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["curves_accepted"] = static_cast<double>(drawing.acceptedCurves.size());
}

// Real time: the work is done on the worker threads, not the timing one.
BENCHMARK_CAPTURE(searchIterations, wholeCanvas256x256, 1, &kWholeCanvasSearch)
    ->Iterations(32)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, wholeCanvas512x512, 2, &kWholeCanvasSearch)
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, incremental256x256, 1, &kIncrementalSearch)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, incremental512x512, 2, &kIncrementalSearch)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
