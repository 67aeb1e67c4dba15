#include <gtest/gtest.h>

#include "raster/scale_down.h"

namespace strandel {

namespace {

struct SizeCase {
    std::int32_t width, height, maxSide;
    std::int32_t scaledWidth, scaledHeight;
};

class ScaledSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(ScaledSizes, TheLongerSideBecomesTheLimitAndProportionsStay) {
    const SizeCase c = GetParam();
    const std::vector<PackedColor> pixels(static_cast<std::size_t>(c.width) * c.height,
                                          packColor(10, 20, 30));
    std::int32_t width = 0, height = 0;
    const std::vector<PackedColor> scaled =
        scaleDown(pixels.data(), c.width, c.height, c.maxSide, width, height);
    EXPECT_EQ(width, c.scaledWidth);
    EXPECT_EQ(height, c.scaledHeight);
    ASSERT_EQ(scaled.size(), static_cast<std::size_t>(width) * height);
    // A flat picture stays flat: each new pixel's shares add up to a whole.
    for (const PackedColor pixel : scaled) {
        ASSERT_EQ(pixel, packColor(10, 20, 30));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledSizes,
                         testing::Values(SizeCase{4000, 3000, 512, 512, 384},  // a phone photo
                                         SizeCase{3000, 4000, 512, 384,
                                                  512},  // the same held upright
                                         SizeCase{1001, 333, 100, 100, 33},  // 33.27 rounds down
                                         SizeCase{1000, 335, 100, 100, 34},  // 33.5 rounds up
                                         SizeCase{2000, 3, 100, 100, 1},  // never below one pixel
                                         SizeCase{256, 256, 256, 256, 256},  // fits: left as it is
                                         SizeCase{70, 46, 512, 70, 46},      // never enlarged
                                         SizeCase{5, 3, 0, 1, 1}),  // a limit below 1 counts as 1
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "to" +
                                    std::to_string(info.param.maxSide);
                         });

TEST(ScaleDown, EachNewPixelIsTheMeanOfTheAreaItCovers) {
    struct Case {
        const char* name;
        std::int32_t width, height, maxSide;
        std::vector<PackedColor> pixels, scaled;
    };
    const Case cases[] = {
        // Three pixels into two: each new one covers one and a half old ones.
        {"three into two", 3, 1, 2, {0, 90, 180}, {30, 150}},
        // Halves round up: (0 + 1) / 2.
        {"half rounds up", 2, 1, 1, {packColor(0, 1, 2), packColor(1, 2, 2)}, {packColor(1, 2, 2)}},
        {"two by two into one",
         2,
         2,
         1,
         {packColor(0, 0, 0), packColor(255, 0, 0), packColor(0, 255, 0), packColor(0, 0, 255)},
         {packColor(64, 64, 64)}},
        // Rows and columns both shared: 3 x 3 into 2 x 2, corners count 4/9, edges 2/9, centre 1/9.
        {"three by three into two by two", 3, 3, 2, {90, 0, 0, 0, 0, 0, 0, 0, 9}, {40, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(scaleDown(c.pixels.data(), c.width, c.height, c.maxSide, width, height), c.scaled)
            << c.name;
    }
}

TEST(ScaleDown, AFittingPictureIsCopiedExactly) {
    const std::vector<PackedColor> pixels = {1, 2, 3, 4, 5, 6};
    std::int32_t width = 0, height = 0;
    EXPECT_EQ(scaleDown(pixels.data(), 3, 2, 3, width, height), pixels);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
}

}  // namespace

}  // namespace strandel
