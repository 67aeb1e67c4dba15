#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "driver/average_color.h"
#include "driver/incremental_search.h"
#include "driver/iteration_loop.h"
#include "driver/search_setup.h"
#include "driver/whole_canvas_search.h"
#include "tests/search_files.h"

namespace {

struct SearchOutcome {
    std::string progress;
    std::vector<Curve> curves;
    std::vector<PackedColor> picture;
};

SearchOutcome runInProcess(const SearchMethod& method, const std::vector<PackedColor>& target,
                           std::int32_t width, std::int32_t height, std::int32_t iterations,
                           std::uint32_t seed) {
    // The workers never stop, so their storage lives as long as the test process.
    auto* storage = new SearchStorage;
    const SearchStart start{target.data(), width, height,
                            averageColor(target.data(), width, height), seed};
    EXPECT_TRUE(prepareSearch(*storage, method, start));
    EXPECT_TRUE(startWorkers(*storage));
    static std::atomic<bool> neverRequested{false};
    Drawing drawing;
    testing::internal::CaptureStdout();
    const std::int32_t winner =
        runIterationLoop(storage->context, storage->slots, iterations, drawing, neverRequested);
    std::fflush(stdout);
    SearchOutcome outcome;
    outcome.progress = testing::internal::GetCapturedStdout();
    outcome.curves = drawing.acceptedCurves;
    const PackedColor* picture = method.committedPicture(storage->context, winner);
    outcome.picture.assign(picture, picture + static_cast<std::size_t>(width) * height);
    return outcome;
}

struct EquivalenceCase {
    std::int32_t width;
    std::int32_t height;
    std::int32_t iterations;
    std::uint32_t seed;
};

class SearchEquivalence : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(SearchEquivalence, IncrementalSearchMatchesWholeCanvasSearch) {
    const EquivalenceCase c = GetParam();
    const std::vector<PackedColor> target = patternedPicture(c.width, c.height).pixels;
    const SearchOutcome reference =
        runInProcess(kWholeCanvasSearch, target, c.width, c.height, c.iterations, c.seed);
    const SearchOutcome incremental =
        runInProcess(kIncrementalSearch, target, c.width, c.height, c.iterations, c.seed);
    EXPECT_EQ(incremental.progress, reference.progress);
    EXPECT_EQ(incremental.curves, reference.curves);
    EXPECT_EQ(incremental.picture, reference.picture);
}

INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, SearchEquivalence,
                         testing::Values(EquivalenceCase{1, 9, 21, 1}, EquivalenceCase{9, 1, 21, 2},
                                         EquivalenceCase{2, 2, 21, 3}, EquivalenceCase{3, 3, 61, 4},
                                         EquivalenceCase{4, 3, 61, 5},
                                         EquivalenceCase{17, 5, 101, 6},
                                         EquivalenceCase{33, 20, 151, 7},
                                         EquivalenceCase{70, 46, 201, 4294967295u},
                                         EquivalenceCase{61, 61, 151, 0}),
                         [](const testing::TestParamInfo<EquivalenceCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

}  // namespace
