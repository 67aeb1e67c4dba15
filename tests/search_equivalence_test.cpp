/*
 * Runs the same search by two methods and demands identical results, with the whole-canvas method
 * as the reference for the incremental one. A run is reduced to its printed progress, its accepted
 * curves and its final picture, and these are compared for several thread counts. Target, size,
 * iterations and seed stay the same within a case, so a difference can come only from the method
 * or the threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/progress_line.h"
#include "strandel/strandel.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

struct SearchOutcome {
    std::string progress;
    std::vector<Curve> curves;
    std::vector<PackedColor> picture;
};

SearchOutcome runInProcess(SearchMethod method, std::int32_t threadCount,
                           const std::vector<PackedColor>& target, std::int32_t width,
                           std::int32_t height, std::int32_t iterations, std::uint32_t seed) {
    StartedSearch started =
        startSearch({width, height, target.data()},
                    {.seed = seed, .threadCount = threadCount, .method = method});
    // An EXPECT lets the function go on, so a search that did not start returns an empty outcome
    // below. The check for non-empty progress then fails for the reference.
    EXPECT_TRUE(started.search);
    Search& search = started.search;
    SearchOutcome outcome;
    if (!search) {
        return outcome;
    }
    testing::internal::CaptureStdout();
    for (std::int32_t k = 1; k <= iterations; ++k) {
        printProgressLine(search.runIteration());
    }
    // Pushes buffered lines out while the capture is still in place.
    std::fflush(stdout);
    outcome.progress = testing::internal::GetCapturedStdout();
    const std::span<const Curve> curves = search.acceptedCurves();
    // Copied out, because the span owns nothing and the search ends with this function.
    outcome.curves.assign(curves.begin(), curves.end());
    const PackedColor* picture = search.picture().pixels;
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
        runInProcess(SearchMethod::wholeCanvas, 8, target, c.width, c.height, c.iterations, c.seed);
    // Without this, two runs that both printed nothing would count as equal.
    EXPECT_NE(reference.progress, "");
    // The workers keep their own generators and candidates, so how many threads
    // run them changes nothing.
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        const SearchOutcome incremental = runInProcess(SearchMethod::incremental, threads, target,
                                                       c.width, c.height, c.iterations, c.seed);
        EXPECT_EQ(incremental.progress, reference.progress) << threads << " threads";
        EXPECT_EQ(incremental.curves, reference.curves) << threads << " threads";
        EXPECT_EQ(incremental.picture, reference.picture) << threads << " threads";
    }
    // The reference itself must not depend on its thread count: 8 threads above, 1 here.
    const SearchOutcome referenceOnOneThread =
        runInProcess(SearchMethod::wholeCanvas, 1, target, c.width, c.height, c.iterations, c.seed);
    EXPECT_EQ(referenceOnOneThread.curves, reference.curves);
}

// Single rows and columns and tiny squares are included, and the seeds reach both ends of the
// 32-bit range, 0 and 4294967295.
INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, SearchEquivalence,
                         testing::Values(EquivalenceCase{1, 9, 21, 1}, EquivalenceCase{9, 1, 21, 2},
                                         EquivalenceCase{2, 2, 21, 3}, EquivalenceCase{3, 3, 61, 4},
                                         EquivalenceCase{4, 3, 61, 5},
                                         EquivalenceCase{17, 5, 101, 6},
                                         EquivalenceCase{33, 20, 151, 7},
                                         EquivalenceCase{70, 46, 201, 4294967295u},
                                         EquivalenceCase{61, 61, 151, 0}),
                         [](const testing::TestParamInfo<EquivalenceCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, as in "70x46_seed4294967295".
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

}  // namespace

}  // namespace strandel
