/*
 * Checks that the pixel limit is the memory divided by 516 and rounded down: 2 GiB gives 4161790
 * pixels, with 8 bytes left over.
 */
#include <gtest/gtest.h>

#include "driver/search_setup.h"

namespace {

TEST(LargestSearchablePixelCount, TheTargetAndEveryCanvasTakeFourBytesPerPixel) {
    const struct {
        std::uint64_t memoryBytes;
        std::int64_t pixels;
    } cases[] = {
        {0, 0},
        {515, 0},
        {516, 1},  // 129 pictures of 4 bytes
        {std::uint64_t{2} << 30, 4161790},
        {UINT64_MAX, static_cast<std::int64_t>(UINT64_MAX / 516)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(largestSearchablePixelCount(c.memoryBytes), c.pixels) << c.memoryBytes;
    }
}

}  // namespace
