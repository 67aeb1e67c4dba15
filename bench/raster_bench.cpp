#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/average_color.h"
#include "driver/generator.h"
#include "driver/search.h"
#include "files/bitmap.h"
#include "raster/canvas_distance.h"
#include "raster/curve_scoring.h"
#include "raster/draw_curve.h"

namespace {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

Picture readExample() {
    std::FILE* stream = std::fopen(STRANDEL_EXAMPLE, "rb");
    if (stream == nullptr) {
        return {};
    }
    const Image image = readBitmap24(stream);
    if (image.pixels == nullptr) {
        return {};
    }
    Picture picture{
        image.width, image.height,
        std::vector<PackedColor>(
            image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height)};
    std::free(image.pixels);
    return picture;
}

// Each pixel becomes a 2 x 2 block.
Picture doubled(const Picture& source) {
    Picture picture{2 * source.width, 2 * source.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                source.pixels[static_cast<std::size_t>(y / 2) * source.width + x / 2];
        }
    }
    return picture;
}

// The example at its own size, or doubled; empty when the example cannot be read.
const Picture& targetOfSize(std::int32_t size) {
    static const Picture example = readExample();
    static const Picture large = doubled(example);
    return size == example.width ? example : large;
}

// The search's starting canvas: the target's average colour everywhere.
std::vector<PackedColor> flatCanvas(const Picture& target) {
    return std::vector<PackedColor>(
        target.pixels.size(), averageColor(target.pixels.data(), target.width, target.height));
}

// Seconds per unit of work, shown with an SI prefix (n for nanoseconds).
benchmark::Counter timePer(double unitsPerIteration) {
    return benchmark::Counter(unitsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_CanvasDistance(benchmark::State& state) {
    const Picture& target = targetOfSize(static_cast<std::int32_t>(state.range(0)));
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
    constexpr int kCurveCount = 1024;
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
            drawCurve(canvas.data(), size, size, c.startX, c.startY, c.endX, c.endY, c.ctrlX,
                      c.ctrlY, c.color);
        }
        benchmark::ClobberMemory();
    }
    state.counters["time_per_curve"] = timePer(kCurveCount);
    state.counters["time_per_step"] = timePer(static_cast<double>(steps));
}
BENCHMARK(BM_DrawCurve)->Arg(256)->Arg(512);

// One candidate of the incremental search: the change a random curve would make
// to the flat canvas's distance.
void BM_CurveDistanceChange(benchmark::State& state) {
    const Picture& target = targetOfSize(static_cast<std::int32_t>(state.range(0)));
    if (target.width != state.range(0) || target.height != state.range(0)) {
        state.SkipWithError("the example picture could not be read at this size");
        return;
    }
    const std::vector<PackedColor> canvas = flatCanvas(target);
    DistanceCache cache;
    CurveScratch scratch;
    if (!prepareDistanceCache(cache, target.pixels.data(), canvas.data(), target.width,
                              target.height) ||
        !prepareCurveScratch(scratch, target.width, target.height)) {
        state.SkipWithError("no memory");
        return;
    }
    constexpr int kCurveCount = 1024;
    Generator generator{20240601u};
    std::vector<Curve> curves;
    for (int i = 0; i < kCurveCount; ++i) {
        curves.push_back(randomCurve(generator, target.width, target.height));
    }
    for (auto _ : state) {
        for (const Curve& curve : curves) {
            benchmark::DoNotOptimize(curveDistanceChange(cache, canvas.data(), curve, scratch));
        }
    }
    state.counters["time_per_curve"] = timePer(kCurveCount);
}
BENCHMARK(BM_CurveDistanceChange)->Arg(256)->Arg(512);

}  // namespace
