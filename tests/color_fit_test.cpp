/*
 * Holds the curve fitter's running results against sums made from scratch. prepareFitCache records
 * the error of a picture against its target, fitCurve finds the best colour for a curve and the
 * change in distance it would bring, and commitFittedCurve draws the curve and brings the cache
 * forward with the picture. Cache and scratch are prepared for the picture's size before the first
 * fit, and from then on the cache must describe the picture as it stands.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/color_fit.h"
#include "raster/draw_curve.h"
#include "search/generator.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

// The distance of `picture` with `curve` drawn on it in `color`, from scratch.
std::int64_t distanceWith(const std::vector<PackedColor>& target, std::vector<PackedColor> picture,
                          std::int32_t width, std::int32_t height, Curve curve, PackedColor color) {
    // Curve and picture are copies, so the caller can still fit and commit against the undrawn
    // picture.
    curve.color = color;
    drawCurve(picture.data(), width, height, curve);
    return fitDistance(target.data(), picture.data(), width, height);
}

TEST(ColorFit, ChangeAndCommitAgreeWithTheWholePictureDistance) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{1, 7}, {7, 1}, {2, 2}, {5, 4}, {19, 11}, {40, 40}, {33, 70}};
    for (const auto size : sizes) {
        const std::int32_t w = size.width;
        const std::int32_t h = size.height;
        const std::vector<PackedColor> target = noisePicture(w, h, 11);
        std::vector<PackedColor> picture = noisePicture(w, h, 99);
        FitCache cache;
        FitScratch scratch;
        ASSERT_TRUE(prepareFitCache(cache, target.data(), picture.data(), w, h));
        ASSERT_TRUE(prepareFitScratch(scratch, w, h));
        ASSERT_EQ(cache.distance, fitDistance(target.data(), picture.data(), w, h));
        Generator generator{static_cast<std::uint32_t>(w * 1000 + h)};
        for (int round = 0; round < 60; ++round) {
            const Curve curve = wanderingCurve(generator, w, h, 6);
            const CurveFit fit = fitCurve(cache, curve, scratch);
            // Worked out before the commit below, which changes the picture this sum starts from.
            const std::int64_t expected = distanceWith(target, picture, w, h, curve, fit.color);
            ASSERT_EQ(cache.distance + fit.change, expected) << w << "x" << h << " round " << round;
            // Rounds 0, 3, 6 and so on commit, 20 of the 60. The others check that a fit alone
            // leaves the cache as it was, and later rounds run on a cache that has been updated
            // many times.
            if (round % 3 == 0) {
                Curve fitted = curve;
                fitted.color = fit.color;
                commitFittedCurve(cache, picture.data(), fitted);
                ASSERT_EQ(cache.distance, expected);
            }
        }
        // The tiles partition the picture, and each keeps its own pixels' error.
        std::vector<std::int64_t> tileErrors(cache.tileErrors.size(), 0);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                // Tiles are numbered row by row: a pixel one tile down and two across belongs to
                // index tilesAcross + 2. The sums use the picture after all its commits, so a tile
                // that missed an update shows here.
                tileErrors[static_cast<std::size_t>(y / kFitTileSize) * cache.tilesAcross +
                           x / kFitTileSize] += colorError(target[i], picture[i]);
            }
        }
        ASSERT_EQ(cache.tileErrors, tileErrors) << w << "x" << h;
    }
}

TEST(ColorFit, FittedColorIsTheBestOfEveryColor) {
    // Every one of the 2^24 colours, on a picture small enough to try them all: the
    // pixels a curve covers are found by drawing it, and the rest keep their error.
    const std::int32_t w = 5;
    const std::int32_t h = 4;
    const std::vector<PackedColor> target = noisePicture(w, h, 5);
    const std::vector<PackedColor> picture = noisePicture(w, h, 6);
    FitCache cache;
    FitScratch scratch;
    ASSERT_TRUE(prepareFitCache(cache, target.data(), picture.data(), w, h));
    ASSERT_TRUE(prepareFitScratch(scratch, w, h));
    const Curve curves[] = {{0, 0, 4, 3, 4, 0, 0}, {0, 3, 4, 3, 2, 1, 0}, {2, 0, 2, 3, 2, 1, 0}};
    for (const Curve& curve : curves) {
        std::vector<PackedColor> mask(picture.size(), 0);
        Curve marker = curve;
        // The mask starts at 0, so the marker needs another colour; the curves' own colour is 0
        // and would leave no trace.
        marker.color = 1;
        drawCurve(mask.data(), w, h, marker);
        std::vector<PackedColor> covered;
        for (std::size_t i = 0; i < mask.size(); ++i) {
            if (mask[i] != 0) {
                covered.push_back(target[i]);
            }
        }
        const CurveFit fit = fitCurve(cache, curve, scratch);
        ASSERT_EQ(fit.pixelCount, static_cast<std::int32_t>(covered.size()));
        std::int64_t fittedError = 0;
        for (const PackedColor t : covered) {
            fittedError += colorError(t, fit.color);
        }
        for (PackedColor color = 0; color < (1u << 24); ++color) {
            std::int64_t error = 0;
            for (const PackedColor t : covered) {
                error += colorError(t, color);
            }
            // Equal errors are allowed, because a mean halfway between two levels makes both
            // equally good.
            ASSERT_GE(error, fittedError) << std::hex << color << " beats " << fit.color;
        }
    }
}

TEST(ColorFit, CurveOutsideThePictureChangesNothing) {
    const std::vector<PackedColor> target = noisePicture(6, 6, 1);
    FitCache cache;
    FitScratch scratch;
    ASSERT_TRUE(prepareFitCache(cache, target.data(), target.data(), 6, 6));
    ASSERT_TRUE(prepareFitScratch(scratch, 6, 6));
    // All six coordinates are negative, so the curve covers no pixel and there is no mean to take.
    const CurveFit fit = fitCurve(cache, {-9, -3, -1, -8, -5, -5, 0}, scratch);
    EXPECT_EQ(fit.pixelCount, 0);
    EXPECT_EQ(fit.change, 0);
}

TEST(ColorFit, HalfwayMeansRoundUp) {
    // Two pixels, levels 10 and 11 in every channel: 10.5 rounds to 11.
    const std::vector<PackedColor> target = {packColor(10, 10, 10), packColor(11, 11, 11)};
    const std::vector<PackedColor> picture(2, 0);
    FitCache cache;
    FitScratch scratch;
    ASSERT_TRUE(prepareFitCache(cache, target.data(), picture.data(), 2, 1));
    ASSERT_TRUE(prepareFitScratch(scratch, 2, 1));
    const CurveFit fit = fitCurve(cache, {0, 0, 1, 0, 1, 0, 0}, scratch);
    // Levels 10 and 11 both give an error of 1 per channel here, so the rounding rule alone
    // decides.
    EXPECT_EQ(fit.color, packColor(11, 11, 11));
    // The new error of 3 less the black picture's 3 * 221 = 663 makes a change of -660.
    EXPECT_EQ(fit.change, 3 * (0 + 1) - 3 * (100 + 121));
}

}  // namespace

}  // namespace strandel
