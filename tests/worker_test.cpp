#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"
#include "search/average_color.h"
#include "search/generator.h"
#include "search/incremental_search.h"
#include "search/whole_canvas_search.h"
#include "search/winner.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

struct Reported {
    std::int32_t canvas;
    double distance;
};

struct WinnerCase {
    const char* name;
    std::vector<Reported> reports;
    Winner expected;
};

TEST(SelectWinner, LowestCanvasAmongTheSmallestDistances) {
    const WinnerCase cases[] = {
        {"all equal: the first report", {{0, 5}, {16, 5}, {32, 5}}, {0, 5}},
        {"strictly smaller later report wins", {{3, 7}, {20, 5}, {40, 6}}, {20, 5}},
        {"equal later report does not", {{0, 9}, {17, 4}, {100, 4}, {120, 4}}, {17, 4}},
        {"smallest in the last report", {{0, 9}, {16, 9}, {127, 8}}, {127, 8}},
        {"all at zero", {{0, 0}, {16, 0}, {112, 0}}, {0, 0}},
        {"nothing below the far distance",
         {{0, kFarDistance}, {16, kFarDistance}},
         {0, kFarDistance}},
    };
    for (const WinnerCase& c : cases) {
        std::vector<CanvasReport> reports(c.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            reports[i].bestCanvas = c.reports[i].canvas;
            reports[i].bestDistance = c.reports[i].distance;
        }
        const Winner winner =
            selectWinner(reports.data(), static_cast<std::int32_t>(reports.size()));
        EXPECT_EQ(winner.canvas, c.expected.canvas) << c.name;
        EXPECT_EQ(winner.distance, c.expected.distance) << c.name;
    }
}

struct WorkerCase {
    const char* name;
    std::int32_t index;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t clock;
    bool flatTarget;    // the target is the average-colour picture itself
    Reported expected;  // canvas -1: whichever the distances give
};

void PrintTo(const WorkerCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkerIteration : public testing::TestWithParam<WorkerCase> {};

// Runs every part of one worker's iteration on the calling thread, in turn, and
// then ends the iteration as the search does. Returns what the parts report.
template <typename Method>
Winner runWorker(Method& method, const SearchContext& context, WorkerSlot* slots,
                 std::int32_t worker) {
    std::vector<CanvasReport> reports(static_cast<std::size_t>(partsPerWorker(method)));
    for (std::int32_t part = 0; part < partsPerWorker(method); ++part) {
        scoreCandidates(method, context, slots[worker], part, reports[part], 0);
    }
    finishIteration(method, context, slots);
    return selectWinner(reports.data(), partsPerWorker(method));
}

// The winner of a worker's report and canvas 0's, which comes first.
Winner againstCommitted(Winner reported, double committedDistance) {
    CanvasReport reports[2];
    reports[0].bestCanvas = 0;
    reports[0].bestDistance = committedDistance;
    reports[1].bestCanvas = reported.canvas;
    reports[1].bestDistance = reported.distance;
    return selectWinner(reports, 2);
}

// One iteration of one worker of the whole-canvas search, run on the calling thread, against a
// replay of its generator and the distances of its canvases computed in full.
TEST_P(WorkerIteration, DrawsItsCanvasesAndReportsTheLowestOfTheClosest) {
    const WorkerCase c = GetParam();
    Image target = patternedPicture(c.width, c.height);
    const PackedColor background = averageColor(target.pixels.data(), c.width, c.height);
    if (c.flatTarget) {
        target.pixels.assign(target.pixels.size(), background);
    }
    std::vector<Curve> candidates(kCanvasCount, Curve{});
    SearchContext context;
    context.candidates = candidates.data();
    context.target = target.pixels.data();
    context.width = c.width;
    context.height = c.height;
    WholeCanvasSearch wholeCanvas;
    ASSERT_TRUE(prepareSearchMethod(wholeCanvas, context, background));
    WorkerSlot slots[kWorkerCount];
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        slots[i].index = i;
        slots[i].generator = seedGenerator(i, c.clock);
    }
    const Winner reported = runWorker(wholeCanvas, context, slots, c.index);

    const std::int32_t first = kCanvasesPerWorker * c.index;
    const std::int32_t end = first + kCanvasesPerWorker;
    const std::vector<PackedColor> flat(target.pixels.size(), background);
    Generator replay = seedGenerator(c.index, c.clock);
    for (std::int32_t k = 0; k < kCanvasCount; ++k) {
        const std::vector<PackedColor> canvas(wholeCanvas.canvases[k].get(),
                                              wholeCanvas.canvases[k].get() + flat.size());
        if (k < first || k >= end || k == 0) {
            EXPECT_EQ(canvas, flat) << "canvas " << k;
            EXPECT_EQ(candidates[k], Curve{}) << "canvas " << k;
            continue;
        }
        const Curve curve = randomCurve(replay, c.width, c.height);
        std::vector<PackedColor> expected = flat;
        drawCurve(expected.data(), c.width, c.height, curve);
        EXPECT_EQ(candidates[k], curve) << "canvas " << k;
        EXPECT_EQ(canvas, expected) << "canvas " << k;
    }
    EXPECT_EQ(slots[c.index].generator.state, replay.state);

    Reported closest{first, kFarDistance};
    for (std::int32_t k = first; k < end; ++k) {
        const double distance = canvasDistance(target.pixels.data(), wholeCanvas.canvases[k].get(),
                                               c.width, c.height, kFarDistance);
        if (distance < closest.distance) {
            closest = {k, distance};
        }
    }
    EXPECT_EQ(reported.canvas, closest.canvas);
    EXPECT_EQ(reported.distance, closest.distance);
    if (c.expected.canvas >= 0) {
        EXPECT_EQ(reported.canvas, c.expected.canvas);
        EXPECT_EQ(reported.distance, c.expected.distance);
    }

    // The incremental search draws the same curves. It leaves a curve that cannot
    // beat the committed picture out of its report, so the winners agree once
    // canvas 0's report, the committed picture's distance, comes first.
    std::vector<Curve> incrementalCandidates(kCanvasCount, Curve{});
    SearchContext incrementalContext = context;
    incrementalContext.candidates = incrementalCandidates.data();
    IncrementalSearch incremental;
    ASSERT_TRUE(prepareSearchMethod(incremental, incrementalContext, background));
    WorkerSlot incrementalSlots[kWorkerCount];
    for (std::int32_t i = 0; i < kWorkerCount; ++i) {
        incrementalSlots[i].index = i;
        incrementalSlots[i].generator = seedGenerator(i, c.clock);
    }
    const Winner incrementalReported =
        runWorker(incremental, incrementalContext, incrementalSlots, c.index);
    EXPECT_EQ(incrementalCandidates, candidates);
    EXPECT_EQ(incrementalSlots[c.index].generator.state, replay.state);
    const double committedDistance =
        canvasDistance(target.pixels.data(), flat.data(), c.width, c.height, kFarDistance);
    const Winner expectedWinner = againstCommitted(reported, committedDistance);
    const Winner incrementalWinner = againstCommitted(incrementalReported, committedDistance);
    EXPECT_EQ(incrementalWinner.canvas, expectedWinner.canvas);
    EXPECT_EQ(incrementalWinner.distance, expectedWinner.distance);
}

INSTANTIATE_TEST_SUITE_P(
    Workers, WorkerIteration,
    testing::Values(WorkerCase{"worker0", 0, 24, 18, 1700000000u, false, {-1, 0}},
                    WorkerCase{"worker1", 1, 24, 18, 1700000000u, false, {-1, 0}},
                    WorkerCase{"worker7", 7, 24, 18, 4294967295u, false, {-1, 0}},
                    // Nothing beats the committed picture when it is the target: canvas 0 stays.
                    WorkerCase{"worker0FlatTarget", 0, 24, 18, 5, true, {0, 0}},
                    // Without interior pixels every canvas scores 0: the first one is reported.
                    WorkerCase{"worker0TwoByTwo", 0, 2, 2, 5, false, {0, 0}},
                    WorkerCase{"worker5TwoByTwo", 5, 2, 2, 5, false, {80, 0}},
                    WorkerCase{"worker3OneWide", 3, 1, 9, 5, false, {48, 0}},
                    // Canvases 17 and two later ones all score 85, the least: the lowest wins.
                    WorkerCase{"worker1TieBetweenDrawnCanvases", 1, 3, 3, 21, false, {17, 85}}),
    [](const testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace strandel
