#include <gtest/gtest.h>

#include <vector>

#include "driver/generator.h"
#include "raster/canvas_distance.h"
#include "raster/curve_scoring.h"
#include "raster/draw_curve.h"

namespace {

std::vector<PackedColor> noisePicture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Generator generator{seed};
    std::vector<PackedColor> pixels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        pixels.push_back(packColor(nextDraw(generator) & 0xFF, nextDraw(generator) & 0xFF,
                                   nextDraw(generator) & 0xFF));
    }
    return pixels;
}

// Coordinates up to `margin` beyond every edge, so curves run off the picture.
Curve wanderingCurve(Generator& generator, std::int32_t width, std::int32_t height,
                     std::int32_t margin) {
    const auto coordinate = [&](std::int32_t size) {
        return nextDraw(generator) % (size + 2 * margin) - margin;
    };
    Curve curve;
    curve.startX = coordinate(width);
    curve.startY = coordinate(height);
    curve.endX = coordinate(width);
    curve.endY = coordinate(height);
    curve.ctrlX = coordinate(width);
    curve.ctrlY = coordinate(height);
    curve.color = static_cast<std::int32_t>(
        packColor(nextDraw(generator) & 0xFF, nextDraw(generator) & 0xFF, 0x40));
    return curve;
}

TEST(CurveScoring, ChangeAndCommitAgreeWithTheWholePictureDistance) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{1, 7}, {7, 1}, {2, 2}, {3, 3}, {5, 4}, {19, 11}, {40, 40}};
    for (const auto size : sizes) {
        const std::int32_t w = size.width;
        const std::int32_t h = size.height;
        const std::vector<PackedColor> target = noisePicture(w, h, 11);
        std::vector<PackedColor> committed = noisePicture(w, h, 99);
        DistanceCache cache;
        CurveScratch scratch;
        ASSERT_TRUE(prepareDistanceCache(cache, target.data(), committed.data(), w, h));
        ASSERT_TRUE(prepareCurveScratch(scratch, w, h));
        Generator generator{static_cast<std::uint32_t>(w * 1000 + h)};
        for (int round = 0; round < 60; ++round) {
            const Curve curve = wanderingCurve(generator, w, h, 6);
            std::vector<PackedColor> canvas = committed;
            drawCurve(canvas.data(), w, h, curve.startX, curve.startY, curve.endX, curve.endY,
                      curve.ctrlX, curve.ctrlY, curve.color);
            const double expected = canvasDistance(target.data(), canvas.data(), w, h, 1e32);
            const std::int64_t change =
                curveDistanceChange(cache, committed.data(), curve, scratch);
            ASSERT_EQ(static_cast<double>(cache.distance + change), expected)
                << w << "x" << h << " round " << round;
            if (round % 3 == 0) {
                commitCurve(cache, committed.data(), curve);
                ASSERT_EQ(committed, canvas);
                ASSERT_EQ(static_cast<double>(cache.distance), expected);
            }
        }
    }
}

}  // namespace
