// Iterations per second of the whole search (workers, selection and commit) at
// 256 x 256 to 2048 x 2048 (the example enlarged), from the flat average-colour
// picture with a fixed seed, so that every run measures the same iterations.
// Processor time is the whole process's, as the workers run on threads of their own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench/example_pictures.h"
#include "driver/progress_line.h"
#include "strandel/strandel.h"

namespace strandel {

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

// User and system seconds of the whole process so far.
struct ProcessorTime {
    double user = 0;
    double system = 0;
};

ProcessorTime processorTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6,
            static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6};
}

void searchIterations(benchmark::State& state, int scale, SearchMethod method) {
    const Image& target = examplePicture(scale);
    if (target.pixels.empty()) {
        state.SkipWithError("cannot read the bundled example picture");
        return;
    }
    StartedSearch started = startSearch(target, {.seed = kSeed, .method = method});
    if (!started.search) {
        state.SkipWithError("cannot set up the search");
        return;
    }
    const ProcessorTime before = processorTime();
    {
        const QuietStandardOutput quiet;
        for (auto _ : state) {
            printProgressLine(started.search.runIteration());
        }
    }
    const ProcessorTime after = processorTime();
    const auto perIteration = [&](double seconds) {
        return benchmark::Counter(seconds / static_cast<double>(state.iterations()));
    };
    state.counters["user_per_iteration"] = perIteration(after.user - before.user);
    state.counters["system_per_iteration"] = perIteration(after.system - before.system);
    state.counters["iterations_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["curves_accepted"] = static_cast<double>(started.search.acceptedCurves().size());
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
BENCHMARK_CAPTURE(searchIterations, incremental1024x1024, 4, SearchMethod::incremental)
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchIterations, incremental2048x2048, 8, SearchMethod::incremental)
    ->Iterations(200)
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

}  // namespace strandel

BENCHMARK_MAIN();
