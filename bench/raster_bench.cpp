#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/example_pictures.h"
#include "files/bitmap.h"
#include "raster/canvas_distance.h"
#include "raster/color_fit.h"
#include "raster/curve_scoring.h"
#include "raster/draw_curve.h"
#include "raster/stroke.h"
#include "search/average_color.h"
#include "search/generator.h"
#include "search/search_context.h"

namespace strandel {

namespace {

// Random curves each benchmark of curves runs through.
constexpr int kCurveCount = 1024;

// The search's starting canvas: the target's average colour everywhere.
std::vector<PackedColor> flatCanvas(const Image& target) {
    return std::vector<PackedColor>(
        target.pixels.size(), averageColor(target.pixels.data(), target.width, target.height));
}

// Seconds per unit of work, shown with an SI prefix (n for nanoseconds).
benchmark::Counter timePer(double unitsPerIteration) {
    return benchmark::Counter(unitsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_CanvasDistance(benchmark::State& state) {
    const Image& target = exampleOfSide(static_cast<std::int32_t>(state.range(0)));
    if (target.width != state.range(0) || target.height != state.range(0)) {
        state.SkipWithError("the example picture could not be read at this size");
        return;
    }
    const std::vector<PackedColor> canvas = flatCanvas(target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(canvasDistance(target.pixels.data(), canvas.data(), target.width,
                                                target.height, kFarDistance));
    }
    state.counters["time_per_pixel"] = timePer(static_cast<double>(target.pixels.size()));
}
BENCHMARK(BM_CanvasDistance)->Arg(256)->Arg(512);

void BM_DrawCurve(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    Generator generator{20240601u};
    std::vector<Curve> curves;
    std::int64_t steps = 0;
    for (int i = 0; i < kCurveCount; ++i) {
        curves.push_back(randomCurve(generator, size, size));
        walkCurve(curves.back(), [&](std::int32_t, std::int32_t) { ++steps; });
    }
    std::vector<PackedColor> canvas(static_cast<std::size_t>(size) * size, 0);
    for (auto _ : state) {
        for (const Curve& c : curves) {
            drawCurve(canvas.data(), size, size, c);
        }
        benchmark::ClobberMemory();
    }
    state.counters["time_per_curve"] = timePer(kCurveCount);
    state.counters["time_per_step"] = timePer(static_cast<double>(steps));
}
BENCHMARK(BM_DrawCurve)->Arg(256)->Arg(512);

// The incremental search's state on the flat canvas of the example at the
// benchmark's size, and random curves to score or commit.
struct IncrementalBench {
    std::vector<PackedColor> canvas;
    DistanceCache cache;
    CurveScratch scratch;
    std::vector<Curve> curves;
};

// False, with the benchmark skipped, when the picture or the memory cannot be had.
bool prepareIncrementalBench(benchmark::State& state, IncrementalBench& bench) {
    const Image& target = exampleOfSide(static_cast<std::int32_t>(state.range(0)));
    if (target.width != state.range(0) || target.height != state.range(0)) {
        state.SkipWithError("the example picture could not be read at this size");
        return false;
    }
    bench.canvas = flatCanvas(target);
    if (!prepareDistanceCache(bench.cache, target.pixels.data(), bench.canvas.data(), target.width,
                              target.height) ||
        !prepareCurveScratch(bench.scratch, target.width, target.height)) {
        state.SkipWithError("no memory");
        return false;
    }
    Generator generator{20240601u};
    for (int i = 0; i < kCurveCount; ++i) {
        bench.curves.push_back(randomCurve(generator, target.width, target.height));
    }
    return true;
}

// Scores every curve `scoringsInARow` times in a row, on the flat canvas.
void scoreEachCurve(benchmark::State& state, int scoringsInARow) {
    IncrementalBench bench;
    if (!prepareIncrementalBench(state, bench)) {
        return;
    }
    for (auto _ : state) {
        for (const Curve& curve : bench.curves) {
            for (int k = 0; k < scoringsInARow; ++k) {
                benchmark::DoNotOptimize(curveDistanceChange(bench.cache, curve, bench.scratch));
            }
        }
    }
    state.counters["time_per_curve"] = timePer(kCurveCount * scoringsInARow);
}

// One candidate of the incremental search: the change a random curve would make
// to the flat canvas's distance.
void BM_CurveDistanceChange(benchmark::State& state) {
    scoreEachCurve(state, 1);
}
BENCHMARK(BM_CurveDistanceChange)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048);

// The same curves, each scored many times in a row, so that after its first
// scoring what a curve reads is in cache. Beside the benchmark above, this shows
// how much of a candidate's time is spent waiting for memory rather than working.
// Only each curve's first scoring, one in 32, still waits.
void BM_CurveDistanceChangeInCache(benchmark::State& state) {
    scoreEachCurve(state, 32);
}
BENCHMARK(BM_CurveDistanceChangeInCache)->Arg(256)->Arg(512)->Arg(1024)->Arg(2048);

// The winner of an iteration of the incremental search: a random curve drawn on the
// committed picture and the cached terms brought up to date with it.
void BM_CommitCurve(benchmark::State& state) {
    IncrementalBench bench;
    if (!prepareIncrementalBench(state, bench)) {
        return;
    }
    for (auto _ : state) {
        for (const Curve& curve : bench.curves) {
            commitCurve(bench.cache, bench.canvas.data(), curve, bench.scratch);
        }
        benchmark::DoNotOptimize(bench.cache.distance);
    }
    state.counters["time_per_curve"] = timePer(kCurveCount);
}
BENCHMARK(BM_CommitCurve)->Arg(256)->Arg(512)->Arg(2048);

// One candidate of the fitting search: a random curve's fitted colour and the
// change it makes to the flat canvas's squared error, per curve and per pixel.
void BM_FitCurve(benchmark::State& state) {
    const Image& target = exampleOfSide(static_cast<std::int32_t>(state.range(0)));
    if (target.width != state.range(0) || target.height != state.range(0)) {
        state.SkipWithError("the example picture could not be read at this size");
        return;
    }
    const std::vector<PackedColor> canvas = flatCanvas(target);
    FitCache cache;
    FitScratch scratch;
    if (!prepareFitCache(cache, target.pixels.data(), canvas.data(), target.width, target.height) ||
        !prepareFitScratch(scratch, target.width, target.height)) {
        state.SkipWithError("no memory");
        return;
    }
    Generator generator{20240601u};
    std::vector<Curve> curves;
    std::int64_t pixels = 0;
    for (int i = 0; i < kCurveCount; ++i) {
        curves.push_back(randomCurve(generator, target.width, target.height));
        pixels += fitCurve(cache, curves.back(), scratch).pixelCount;
    }
    for (auto _ : state) {
        for (const Curve& curve : curves) {
            benchmark::DoNotOptimize(fitCurve(cache, curve, scratch));
        }
    }
    state.counters["time_per_curve"] = timePer(kCurveCount);
    state.counters["time_per_pixel"] = timePer(static_cast<double>(pixels));
}
BENCHMARK(BM_FitCurve)->Arg(256)->Arg(512);

// Strokes about 200 pixels long, in every direction, gently bent, across a
// 512-pixel picture: the pixels a stroke of the benchmark's width (in tenths of a
// pixel) covers, with their shares, per stroke and per pixel listed.
void BM_CoverStroke(benchmark::State& state) {
    constexpr std::int32_t kSide = 512;
    const auto width = static_cast<std::int32_t>(state.range(0));
    Generator generator{20240601u};
    std::vector<Stroke> strokes;
    StrokeScratch scratch;
    std::int64_t pixels = 0;
    for (int i = 0; i < kCurveCount; ++i) {
        // Ends 2000 tenths apart, the control point up to 300 tenths off the middle.
        const auto coordinate = [&](std::int32_t range) { return nextDraw(generator) % range; };
        const std::int32_t startX = 1000 + coordinate(3120);
        const std::int32_t startY = 1000 + coordinate(3120);
        const std::int32_t dx = coordinate(4001) - 2000;
        const std::int32_t dy = (coordinate(2) * 2 - 1) *
                                static_cast<std::int32_t>(std::sqrt(4000000.0 - 1.0 * dx * dx));
        const Stroke stroke = {startX,
                                         startY,
                                         startX + dx / 2 + coordinate(601) - 300,
                                         startY + dy / 2 + coordinate(601) - 300,
                                         startX + dx,
                                         startY + dy,
                                         width,
                                         255,
                                         0};
        strokes.push_back(stroke);
        pixels += static_cast<std::int64_t>(coverStroke(stroke, kSide, kSide, scratch).size());
    }
    for (auto _ : state) {
        for (const Stroke& stroke : strokes) {
            benchmark::DoNotOptimize(coverStroke(stroke, kSide, kSide, scratch).data());
        }
    }
    state.counters["time_per_stroke"] = timePer(kCurveCount);
    state.counters["time_per_pixel"] = timePer(static_cast<double>(pixels));
}
BENCHMARK(BM_CoverStroke)->Arg(10)->Arg(320);

}  // namespace

}  // namespace strandel
