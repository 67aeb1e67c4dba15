/*
 * Checks the search for curve candidates against a plain recomputation of the distance. Each test
 * prepares a FitCache from a target and a picture, then sums the tile errors that proposeCurve and
 * findCandidate take, so the order is cache, sums, proposals. A candidate carries a curve and the
 * change in distance it promises; the tests draw the curve on a copy of the picture and compare
 * fitDistance with the cached distance plus that change. Generators start from fixed numbers, so a
 * failure can be repeated.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/draw_curve.h"
#include "search/fit_candidates.h"

namespace strandel {

namespace {

// Smooth gradients with a bright square: refinement finds moves that help.
std::vector<PackedColor> gradientPicture(std::int32_t width, std::int32_t height) {
    std::vector<PackedColor> pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Strict comparisons keep the square off its bounds: at 48 x 37 it covers columns 17
            // to 23 and rows 10 to 17.
            const bool inSquare =
                x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2;
            pixels.push_back(inSquare ? packColor(250, 240, 30)
                                      : packColor(x * 255 / width, y * 255 / height, 90));
        }
    }
    return pixels;
}

// Tests the three points that define the curve, the control point included, not the pixels it
// covers.
bool insidePicture(const Curve& curve, std::int32_t width, std::int32_t height) {
    const auto inside = [&](std::int32_t x, std::int32_t y) {
        return x >= 0 && x < width && y >= 0 && y < height;
    };
    return inside(curve.startX, curve.startY) && inside(curve.endX, curve.endY) &&
           inside(curve.ctrlX, curve.ctrlY);
}

TEST(FitCandidates, MovesOnlyEverLowerTheDistanceAndScoreAsAWholeRecomputation) {
    const std::int32_t w = 48;
    const std::int32_t h = 37;
    const std::vector<PackedColor> target = gradientPicture(w, h);
    const std::vector<PackedColor> picture(target.size(), packColor(128, 128, 128));
    FitCache cache;
    FitScratch scratch;
    ASSERT_TRUE(prepareFitCache(cache, target.data(), picture.data(), w, h));
    ASSERT_TRUE(prepareFitScratch(scratch, w, h));
    std::vector<std::int64_t> runningSums;
    sumTileErrors(cache, runningSums);
    Generator generator{7};
    std::int32_t taken = 0;
    for (int candidateNumber = 0; candidateNumber < 20; ++candidateNumber) {
        Curve curve = proposeCurve(cache, runningSums, generator);
        const CurveFit fit = fitCurve(cache, curve, scratch);
        // The change was worked out for the fitted colour, so the curve must carry that colour
        // before the two are paired; drawing it in the proposed colour would give another
        // distance.
        curve.color = fit.color;
        FitCandidate candidate{curve, fit.change};
        for (int move = 0; move < 100; ++move) {
            // tryMovingAPoint changes the candidate in place, so a copy is needed to show that a
            // refused move left curve and change as they were.
            const FitCandidate before = candidate;
            const bool took = tryMovingAPoint(cache, candidate, scratch, generator);
            if (!took) {
                ASSERT_EQ(candidate.curve, before.curve);
                ASSERT_EQ(candidate.change, before.change);
                continue;
            }
            ++taken;
            ASSERT_LT(candidate.change, before.change);
            ASSERT_TRUE(insidePicture(candidate.curve, w, h));
            // Starts again from the bare picture each time: the change is relative to the picture
            // in the cache, not to one with earlier versions of the curve on it.
            std::vector<PackedColor> drawn = picture;
            drawCurve(drawn.data(), w, h, candidate.curve);
            ASSERT_EQ(cache.distance + candidate.change,
                      fitDistance(target.data(), drawn.data(), w, h));
            // A moved curve covers other pixels, so its colour must have been fitted again along
            // with the move.
            ASSERT_EQ(candidate.curve.color, fitCurve(cache, candidate.curve, scratch).color);
        }
    }
    // Guards against an empty pass: if hardly any move were taken, the checks above would hardly
    // run.
    EXPECT_GT(taken, 20);
}

TEST(FitCandidates, FoundCandidateScoresAsAWholeRecomputation) {
    const std::int32_t w = 64;
    const std::int32_t h = 20;
    const std::vector<PackedColor> target = gradientPicture(w, h);
    const std::vector<PackedColor> picture(target.size(), packColor(128, 128, 128));
    FitCache cache;
    FitScratch scratch;
    ASSERT_TRUE(prepareFitCache(cache, target.data(), picture.data(), w, h));
    ASSERT_TRUE(prepareFitScratch(scratch, w, h));
    std::vector<std::int64_t> runningSums;
    sumTileErrors(cache, runningSums);
    Generator generator{3};
    for (int round = 0; round < 20; ++round) {
        // The generator runs on from round to round while cache and sums stay the same, so rounds
        // differ by their draws alone.
        const FitCandidate found = findCandidate(cache, runningSums, scratch, generator);
        ASSERT_TRUE(insidePicture(found.curve, w, h));
        std::vector<PackedColor> drawn = picture;
        drawCurve(drawn.data(), w, h, found.curve);
        ASSERT_EQ(cache.distance + found.change, fitDistance(target.data(), drawn.data(), w, h));
    }
}

TEST(FitCandidates, ProposalsStartWhereThePictureIsOff) {
    // Only one tile differs from the target, so every proposal starts in it; with
    // no error anywhere, proposals still come, from anywhere in the picture.
    const std::int32_t w = 3 * kFitTileSize + 5;
    // The width leaves a last tile column just 5 pixels wide, while the height is a whole number
    // of tiles.
    const std::int32_t h = 2 * kFitTileSize;
    const std::vector<PackedColor> target(static_cast<std::size_t>(w) * h, packColor(1, 2, 3));
    std::vector<PackedColor> picture = target;
    const std::int32_t offX = 2 * kFitTileSize + 3;
    const std::int32_t offY = kFitTileSize + 9;
    // Black differs from the target by just 1, 2 and 3 in the channels, so even a slight error
    // must draw the proposals to its tile.
    picture[static_cast<std::size_t>(offY) * w + offX] = 0;
    for (const bool anyError : {true, false}) {
        FitCache cache;
        ASSERT_TRUE(
            prepareFitCache(cache, target.data(), anyError ? picture.data() : target.data(), w, h));
        std::vector<std::int64_t> runningSums;
        sumTileErrors(cache, runningSums);
        Generator generator{11};
        for (int k = 0; k < 200; ++k) {
            const Curve curve = proposeCurve(cache, runningSums, generator);
            ASSERT_TRUE(insidePicture(curve, w, h));
            if (anyError) {
                // Whole-number division turns a pixel position into a tile number. The end and
                // control points may lie in other tiles.
                ASSERT_EQ(curve.startX / kFitTileSize, offX / kFitTileSize);
                ASSERT_EQ(curve.startY / kFitTileSize, offY / kFitTileSize);
            }
        }
    }
}

}  // namespace

}  // namespace strandel
