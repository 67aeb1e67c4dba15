/*
 * Runs the whole search with the fit method and checks what it reports against what it draws.
 * runFit collects the results, curves and picture of one run, so that runs on different thread
 * counts can be compared exactly. Another test follows a search step by step with its own copy of
 * the picture, drawing each accepted curve on it. The last two compare the method with the
 * incremental one and check the files of the console program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/color_fit.h"
#include "raster/draw_curve.h"
#include "search/search_context.h"
#include "strandel/strandel.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Owns copies of all it holds, since the search that made them ends when runFit returns.
struct FitOutcome {
    std::vector<IterationResult> results;
    std::vector<Curve> curves;
    std::vector<PackedColor> picture;
};

// Uses EXPECT rather than ASSERT because ASSERT cannot leave a function that returns a value. A
// search that did not start gives an empty outcome; two of those would compare equal, but the
// failure is already recorded.
FitOutcome runFit(const Image& target, std::int32_t threadCount, std::int32_t iterations,
                  std::uint32_t seed) {
    StartedSearch started = startSearch(
        target, {.seed = seed, .threadCount = threadCount, .method = SearchMethod::fit});
    EXPECT_TRUE(started.search);
    Search& search = started.search;
    FitOutcome outcome;
    if (!search) {
        return outcome;
    }
    for (std::int32_t k = 0; k < iterations; ++k) {
        outcome.results.push_back(search.runIteration());
    }
    // A view into the search's own curves, so it is copied before the search goes out of scope.
    const std::span<const Curve> curves = search.acceptedCurves();
    outcome.curves.assign(curves.begin(), curves.end());
    const PackedColor* picture = search.picture().pixels;
    outcome.picture.assign(picture, picture + target.pixels.size());
    return outcome;
}

// Distances are compared without a tolerance: the thread count may not change even the last bit.
// The size check comes first because the loop indexes both lists by the length of the first.
bool sameResults(const std::vector<IterationResult>& a, const std::vector<IterationResult>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].iteration != b[k].iteration || a[k].distance != b[k].distance ||
            a[k].winningCanvas != b[k].winningCanvas) {
            return false;
        }
    }
    return true;
}

struct SizeCase {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t seed;
};

// One pixel, one column and one row are the narrowest pictures, and the seeds include 0 and the
// largest 32-bit value. The same seed makes the pattern and starts the search.
const SizeCase kSizes[] = {{1, 1, 1},   {1, 9, 2},   {9, 1, 3},   {2, 2, 4},
                           {3, 3, 5},   {17, 5, 6},  {33, 20, 7}, {70, 46, 4294967295u},
                           {61, 61, 0}, {40, 130, 9}};

TEST(FitSearch, SameOutcomeOnEveryThreadCount) {
    for (const SizeCase& c : kSizes) {
        const Image target = patternedPicture(c.width, c.height, c.seed);
        // The run on one thread is the measure for the runs on 2, 3 and 8, so a mismatch names the
        // thread count that strays.
        const FitOutcome reference = runFit(target, 1, 120, c.seed);
        for (const std::int32_t threads : {2, 3, 8}) {
            const FitOutcome other = runFit(target, threads, 120, c.seed);
            EXPECT_TRUE(sameResults(other.results, reference.results))
                << c.width << "x" << c.height << " on " << threads << " threads";
            EXPECT_EQ(other.curves, reference.curves) << c.width << "x" << c.height;
            EXPECT_EQ(other.picture, reference.picture) << c.width << "x" << c.height;
        }
    }
}

// Each iteration's distance is the squared colour error of the picture it
// commits; a curve is accepted only when it lowers it, in the colour that fits
// its pixels best; and the curves drawn over the background give the picture.
TEST(FitSearch, AcceptsOnlyFittedCurvesThatLowerTheDistance) {
    for (const SizeCase& c : kSizes) {
        const Image target = patternedPicture(c.width, c.height, c.seed);
        StartedSearch started =
            startSearch(target, {.seed = c.seed, .threadCount = 2, .method = SearchMethod::fit});
        ASSERT_TRUE(started.search);
        Search& search = started.search;
        // Starts as the bare background, as the search does, and gains the accepted curves one by
        // one.
        std::vector<PackedColor> replay(target.pixels.size(), search.backgroundColor());
        FitCache cache;
        FitScratch scratch;
        ASSERT_TRUE(prepareFitScratch(scratch, c.width, c.height));
        double previous = static_cast<double>(
            fitDistance(target.pixels.data(), replay.data(), c.width, c.height));
        for (int k = 0; k < 80; ++k) {
            // Must come before runIteration: the winning curve's colour is fitted to the picture
            // as it was before that curve, which is what replay still shows here.
            ASSERT_TRUE(
                prepareFitCache(cache, target.pixels.data(), replay.data(), c.width, c.height));
            const IterationResult result = search.runIteration();
            const PackedColor* picture = search.picture().pixels;
            ASSERT_EQ(result.distance, static_cast<double>(fitDistance(
                                           target.pixels.data(), picture, c.width, c.height)));
            // Canvas 0 stands for an iteration without an accepted curve. The distance must then
            // be exactly the old one, and replay stays as it is.
            if (result.winningCanvas == 0) {
                ASSERT_EQ(result.distance, previous);
                continue;
            }
            ASSERT_LT(result.distance, previous);
            // Worker i offers one curve, on canvas 16 i, or 1 for worker 0.
            ASSERT_TRUE(result.winningCanvas == 1 || result.winningCanvas % kCanvasesPerWorker == 0)
                << result.winningCanvas;
            // The curve just accepted is the last in the list. Its colour is checked against the
            // cache made before the iteration, and then it is drawn, so that replay is ready for
            // the next round.
            const Curve curve = search.acceptedCurves().back();
            ASSERT_EQ(curve.color, fitCurve(cache, curve, scratch).color);
            drawCurve(replay.data(), c.width, c.height, curve);
            // Comparing whole pictures after each curve shows the first iteration that goes wrong,
            // rather than a difference at the end.
            ASSERT_EQ(std::vector<PackedColor>(picture, picture + replay.size()), replay);
            previous = result.distance;
        }
    }
}

TEST(FitSearch, ComesCloserThanTheDefaultSearchInAsManyIterations) {
    const Image target = patternedPicture(64, 48, 5);
    const auto errorAfter = [&](SearchMethod method) {
        StartedSearch started = startSearch(target, {.seed = 3, .method = method});
        EXPECT_TRUE(started.search);
        for (int k = 0; k < 200; ++k) {
            started.search.runIteration();
        }
        return fitDistance(target.pixels.data(), started.search.picture().pixels, 64, 48);
    };
    // The doubling demands less than half the error: if the fit method ended at 1000, the
    // incremental one would have to end above 2000. Both use the same target, seed and number of
    // iterations.
    EXPECT_LT(2 * errorAfter(SearchMethod::fit), errorAfter(SearchMethod::incremental));
}

// The console program with --fit: its files and its last progress line agree.
TEST(FitSearch, ProgramWritesTheFittedDrawing) {
    // Created before anything is written, as the target and the outputs go by relative names.
    const ScopedTempDir folder;
    const Image target = patternedPicture(40, 30, 7);
    writeTarget("target.bmp", target);
    const ProgramResult result =
        runProgram(folder.path(), {"target.bmp", "41", "--fit", "--seed", "5"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto progress = parseProgress(result.out);
    const auto drawing = parseSvg(readFileText("out.svg"));
    const auto picture = decodeBitmap32(readFileBytes("out.bmp"));
    // All three must have been read before they are dereferenced below.
    ASSERT_TRUE(progress.has_value() && drawing.has_value() && picture.has_value());
    EXPECT_EQ(progress->size(), 21u);
    // Without a curve, the comparison that follows would prove no more than that the backgrounds
    // agree.
    EXPECT_FALSE(drawing->curves.empty());
    EXPECT_EQ(replayDrawing(*drawing).pixels, picture->pixels);
    EXPECT_EQ(
        progress->back().distance,
        static_cast<double>(fitDistance(target.pixels.data(), picture->pixels.data(), 40, 30)));
}

}  // namespace

}  // namespace strandel
