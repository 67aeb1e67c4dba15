/*
 * Checks averageColor against worked means: each channel is averaged on its own, the remainder is
 * dropped, and the top byte neither counts nor comes back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "search/average_color.h"

namespace strandel {

namespace {

struct AverageCase {
    const char* name;
    std::vector<PackedColor> pixels;
    PackedColor expected;
};

TEST(AverageColor, IntegerMeanPerChannel) {
    const AverageCase cases[] = {
        {"single pixel, top byte cleared", {0xFF123456u}, 0x00123456u},
        {"red and black round down", {packColor(255, 0, 0), 0}, packColor(127, 0, 0)},
        {"small remainders drop", {0, 0, packColor(2, 0, 0)}, 0},
        {"top byte ignored", {0xFF000010u, 0xFF000020u}, 0x00000018u},
        {"order does not matter",
         {packColor(1, 2, 3), packColor(9, 8, 7), packColor(5, 5, 5)},
         packColor(5, 5, 5)},
    };
    for (const AverageCase& c : cases) {
        // The list goes in as a picture of one row, as long as the case has pixels.
        EXPECT_EQ(averageColor(c.pixels.data(), static_cast<std::int32_t>(c.pixels.size()), 1),
                  c.expected)
            << c.name;
    }
}

TEST(AverageColor, ExactBeyondThirtyTwoBitSums) {
    // 9 million white pixels sum to more than 2^31 per channel.
    const std::vector<PackedColor> pixels(3000 * 3000, 0x00FFFFFFu);
    // Each channel sums to 9,000,000 * 255 = 2,295,000,000, past the signed 32-bit maximum of
    // 2,147,483,647.
    EXPECT_EQ(averageColor(pixels.data(), 3000, 3000), 0x00FFFFFFu);
}

}  // namespace

}  // namespace strandel
