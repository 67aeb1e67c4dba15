#include <gtest/gtest.h>

#include <vector>

#include "raster/canvas_distance.h"
#include "raster/curve_scoring.h"
#include "raster/draw_curve.h"
#include "search/generator.h"
#include "tests/score_limits.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

TEST(CurveScoring, ChangeAndCommitAgreeWithTheWholePictureDistance) {
    // In the narrow pictures the picture, not the curve, bounds a curve's lists;
    // widths 1 to 17 end their rows at every place in a block and a vector.
    // Widths that are a multiple of 64 are scored in longer rows.
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    std::vector<Size> sizes = {{7, 1},   {2, 2},   {3, 3},   {5, 4},  {19, 11},
                               {40, 40}, {5, 120}, {120, 3}, {64, 9}, {128, 5}};
    for (std::int32_t width = 1; width <= 17; ++width) {
        sizes.push_back({width, 9});
    }
    for (const Size size : sizes) {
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
            drawCurve(canvas.data(), w, h, curve);
            const double expected = canvasDistance(target.data(), canvas.data(), w, h, 1e32);
            const std::int64_t change = curveDistanceChange(cache, curve, scratch);
            ASSERT_EQ(static_cast<double>(cache.distance + change), expected)
                << w << "x" << h << " round " << round;
            for (const std::int64_t limit : limitsAround(change)) {
                ASSERT_TRUE(
                    heedsLimit(curveDistanceChange(cache, curve, scratch, limit), change, limit))
                    << w << "x" << h << " round " << round << ", limit " << limit;
            }
            if (round % 3 == 0) {
                commitCurve(cache, committed.data(), curve, scratch);
                ASSERT_EQ(committed, canvas);
                ASSERT_EQ(static_cast<double>(cache.distance), expected);
            }
        }
    }
}

TEST(CurveScoring, LeavesTheMarksAsPrepared) {
    // A mark left behind would count a pixel as drawn for every later curve. The
    // curves run off every edge, so that chords are cut short at the border.
    for (const std::int32_t width : {3, 6, 9, 16, 33}) {
        const std::int32_t height = 7;
        const std::vector<PackedColor> target = noisePicture(width, height, 5);
        std::vector<PackedColor> committed = noisePicture(width, height, 6);
        DistanceCache cache;
        CurveScratch scratch;
        CurveScratch prepared;
        ASSERT_TRUE(prepareDistanceCache(cache, target.data(), committed.data(), width, height));
        ASSERT_TRUE(prepareCurveScratch(scratch, width, height));
        ASSERT_TRUE(prepareCurveScratch(prepared, width, height));
        Generator generator{static_cast<std::uint32_t>(width)};
        for (int round = 0; round < 400; ++round) {
            const Curve curve = wanderingCurve(generator, width, height, 2 * width);
            curveDistanceChange(cache, curve, scratch);
            ASSERT_EQ(scratch.marks, prepared.marks) << width << " wide, round " << round;
            if (round % 5 == 0) {
                commitCurve(cache, committed.data(), curve, scratch);
                ASSERT_EQ(scratch.marks, prepared.marks) << width << " wide, round " << round;
            }
        }
    }
}

}  // namespace

}  // namespace strandel
