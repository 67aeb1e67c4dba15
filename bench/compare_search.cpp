// Runs the whole-canvas reference search and the incremental search on the same
// picture and seed, each in a child process of its own, in turns, and prints both
// rates, their ratio and each one's peak resident memory per target pixel. With
// --under-load, another process keeps every processor busy all the while, to show
// what waiting for the workers costs on a busy machine.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/progress_line.h"
#include "files/bitmap.h"
#include "platform/threads.h"
#include "search/search_context.h"
#include "search/worker_pool.h"
#include "strandel/strandel.h"

namespace strandel {

namespace {

struct Measurement {
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    long peakKilobytes = 0;
};

// What handing an iteration to the threads and back costs: as many jobs as the
// incremental search's, doing nothing, on the threads a search takes by default.
double handOffSeconds(std::int32_t iterations) {
    WorkerPool* pool = startWorkerPool(
        automaticThreadCount(), kWorkerCount * kPartsPerWorker,
        [](void*, std::int32_t, std::int32_t) {}, nullptr);
    if (pool == nullptr) {
        std::fprintf(stderr, "set-up failed\n");
        std::exit(1);
    }
    const auto begin = std::chrono::steady_clock::now();
    for (std::int32_t k = 0; k < iterations; ++k) {
        runRound(*pool);
    }
    const auto end = std::chrono::steady_clock::now();
    stopWorkerPool(pool);
    return std::chrono::duration<double>(end - begin).count();
}

// Set-up and search of `iterations` on `target` in this process; returns the
// seconds the iterations took. Progress lines go to /dev/null.
double searchSeconds(SearchMethod method, ImageView target, std::int32_t iterations,
                     std::uint32_t seed) {
    StartedSearch started = startSearch(target, {.seed = seed, .method = method});
    if (!started.search) {
        std::fprintf(stderr, "set-up failed\n");
        std::exit(1);
    }
    std::FILE* progress = std::freopen("/dev/null", "w", stdout);
    const auto begin = std::chrono::steady_clock::now();
    for (std::int32_t k = 0; k < iterations; ++k) {
        printProgressLine(started.search.runIteration());
    }
    const auto end = std::chrono::steady_clock::now();
    std::fflush(progress);
    return std::chrono::duration<double>(end - begin).count();
}

// Runs `measure` in a child process and takes its seconds, peak memory and processor time.
template <typename Measure>
Measurement measureInChild(Measure measure) {
    int channel[2];
    if (pipe(channel) != 0) {
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        const double seconds = measure();
        if (write(channel[1], &seconds, sizeof seconds) != sizeof seconds) {
            _exit(1);
        }
        _exit(0);
    }
    Measurement measurement;
    if (read(channel[0], &measurement.seconds, sizeof measurement.seconds) !=
        sizeof measurement.seconds) {
        std::fprintf(stderr, "the child search failed\n");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measurement.peakKilobytes = usage.ru_maxrss;
    measurement.userSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    measurement.systemSeconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    close(channel[0]);
    close(channel[1]);
    return measurement;
}

// Processes that keep every processor this one may use busy until killed.
std::vector<pid_t> startBusyLoops() {
    std::vector<pid_t> loops;
    for (int k = 0; k < usableProcessorCount(); ++k) {
        const pid_t child = fork();
        if (child == 0) {
            // Ends with this process, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        loops.push_back(child);
    }
    return loops;
}

void stopBusyLoops(const std::vector<pid_t>& loops) {
    for (const pid_t loop : loops) {
        kill(loop, SIGKILL);
        waitpid(loop, nullptr, 0);
    }
}

// The measurement with the median time.
Measurement median(std::vector<Measurement> measurements) {
    std::sort(measurements.begin(), measurements.end(),
              [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
    return measurements[measurements.size() / 2];
}

}  // namespace

}  // namespace strandel

int main(int argc, char** argv) {
    using namespace strandel;
    const char* const program = argv[0];
    const bool underLoad = argc > 1 && std::strcmp(argv[1], "--under-load") == 0;
    if (underLoad) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s [--under-load] <24-bit bmp> [reference iterations=20] "
                     "[incremental iterations=2000] [seed=1] [rounds=3]\n",
                     program);
        return 2;
    }
    std::FILE* stream = std::fopen(argv[1], "rb");
    const Image target = stream != nullptr ? readBitmap24(stream, {INT32_MAX, INT32_MAX}) : Image{};
    if (target.pixels.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::int32_t referenceIterations = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::int32_t incrementalIterations = argc > 3 ? std::atoi(argv[3]) : 2000;
    const auto seed = static_cast<std::uint32_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1);
    const double pixels = static_cast<double>(target.width) * target.height;

    const std::vector<pid_t> busyLoops = underLoad ? startBusyLoops() : std::vector<pid_t>{};
    const PackedColor single[1] = {0};
    const ImageView tiny{1, 1, single};
    const Measurement baseline =
        measureInChild([&] { return searchSeconds(SearchMethod::incremental, tiny, 1, seed); });
    // The machine's speed can drift between measurements, so the two searches take
    // turns and each one's median round is shown.
    const int rounds = std::max(argc > 5 ? std::atoi(argv[5]) : 3, 1);
    std::vector<Measurement> references;
    std::vector<Measurement> incrementals;
    for (int round = 0; round < rounds; ++round) {
        references.push_back(measureInChild([&] {
            return searchSeconds(SearchMethod::wholeCanvas, target, referenceIterations, seed);
        }));
        incrementals.push_back(measureInChild([&] {
            return searchSeconds(SearchMethod::incremental, target, incrementalIterations, seed);
        }));
        std::printf("round %d: whole-canvas %.1f it/s, incremental %.1f it/s, speed-up %.1fx\n",
                    round + 1, referenceIterations / references.back().seconds,
                    incrementalIterations / incrementals.back().seconds,
                    (incrementalIterations / incrementals.back().seconds) /
                        (referenceIterations / references.back().seconds));
        // Flushed before the next child starts with a copy of the buffer.
        std::fflush(stdout);
    }
    const Measurement reference = median(references);
    const Measurement incremental = median(incrementals);

    const Measurement handOff =
        measureInChild([&] { return handOffSeconds(incrementalIterations); });
    stopBusyLoops(busyLoops);

    const double referenceRate = referenceIterations / reference.seconds;
    const double incrementalRate = incrementalIterations / incremental.seconds;
    const auto perPixel = [&](const Measurement& m) {
        return (m.peakKilobytes - baseline.peakKilobytes) * 1024.0 / pixels;
    };
    std::printf("picture %dx%d, seed %u, baseline peak %ld KiB (1x1 picture)%s\n", target.width,
                target.height, seed, baseline.peakKilobytes,
                underLoad ? ", every processor kept busy by another process" : "");
    std::printf("%-12s %8s %12s %14s %12s %16s\n", "search", "iters", "seconds", "iterations/s",
                "peak KiB", "bytes/pixel*");
    std::printf("%-12s %8d %12.3f %14.1f %12ld %16.1f\n", "whole-canvas", referenceIterations,
                reference.seconds, referenceRate, reference.peakKilobytes, perPixel(reference));
    std::printf("%-12s %8d %12.3f %14.1f %12ld %16.1f\n", "incremental", incrementalIterations,
                incremental.seconds, incrementalRate, incremental.peakKilobytes,
                perPixel(incremental));
    // CPU time over the whole child, set-up included; the kernel's share is mostly
    // waking threads and waiting threads giving way.
    std::printf(
        "incremental: %.1f us per iteration, cores busy: %.2f in the program + %.2f in the "
        "kernel; hand-off alone: %.1f us per iteration\n",
        1e6 * incremental.seconds / incrementalIterations,
        incremental.userSeconds / incremental.seconds,
        incremental.systemSeconds / incremental.seconds,
        1e6 * handOff.seconds / incrementalIterations);
    std::printf(
        "speed-up: %.1fx of the medians   (* peak above the 1x1 baseline, per target "
        "pixel)\n",
        incrementalRate / referenceRate);
    return 0;
}
