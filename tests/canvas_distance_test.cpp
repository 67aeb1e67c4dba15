/*
 * Checks the distance between a target and a canvas, and the score per pixel that it adds up.
 * Helpers build small pictures whose distance can be worked out by hand: only interior pixels
 * score, each by the mean of itself and its four direct neighbours. The pixelTerm tests skip the
 * pictures and feed in channel differences, to pin down the rounding and to hold the whole-number
 * form to the same results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/canvas_distance.h"
#include "search/search_context.h"

namespace strandel {

namespace {

constexpr PackedColor kBlack = packColor(0, 0, 0);
constexpr PackedColor kWhite = packColor(255, 255, 255);

Image filled(std::int32_t width, std::int32_t height, PackedColor color) {
    return {width, height,
            std::vector<PackedColor>(static_cast<std::size_t>(width) * height, color)};
}

// Every pixel different, no channel above 253.
Image textured(std::int32_t width, std::int32_t height) {
    Image picture = filled(width, height, kBlack);
    for (std::int32_t i = 0; i < width * height; ++i) {
        picture.pixels[i] = packColor((i * 37 + 11) % 254, (i * 53 + 7) % 254, (i * 71 + 3) % 254);
    }
    return picture;
}

// Works on a copy, so the caller's picture stays as it was; BoundStopsTheSum derives its canvas
// from a target that must remain black.
Image withPixel(Image picture, std::int32_t x, std::int32_t y, PackedColor color) {
    picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = color;
    return picture;
}

Image withCorners(Image picture, PackedColor color) {
    const std::int32_t right = picture.width - 1;
    const std::int32_t bottom = picture.height - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}}) {
        picture = withPixel(picture, x, y, color);
    }
    return picture;
}

// Nothing is clamped, so each channel plus `levels` must stay within 255; textured stops at 253,
// which leaves room for the 2 levels used below.
Image lighter(Image picture, int levels) {
    for (PackedColor& pixel : picture.pixels) {
        pixel = packColor(colorRed(pixel) + levels, colorGreen(pixel) + levels,
                          colorBlue(pixel) + levels);
    }
    return picture;
}

// Fills bits 24-31 with a different value in every pixel.
Image withTopBits(Image picture, std::uint32_t salt) {
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // 97 is odd, so the values repeat only after 256 pixels. OR keeps them distinct only while
        // the top byte starts at 0.
        picture.pixels[i] |= static_cast<PackedColor>((i * 97 + salt) & 0xFF) << 24;
    }
    return picture;
}

// Only the target's size is passed on, so the canvas must have the same width and height.
double distance(const Image& target, const Image& canvas, double bound) {
    return canvasDistance(target.pixels.data(), canvas.pixels.data(), target.width, target.height,
                          bound);
}

struct DistanceCase {
    const char* name;
    Image target;
    Image canvas;
    double bound;
    double expected;
};

TEST(CanvasDistance, Examples) {
    // A red centre moves the mean of five pixels by 255 / 5 = 51. That gives Y 15, Cb -8 and Cr
    // 25, so 900 + 64 + 625 = 1589 for each interior pixel it reaches.
    const double redCentreTerm = 4 * 15 * 15 + 8 * 8 + 25 * 25;
    // A side below 3 leaves no interior pixel, and the result is 0 even under a negative bound. In
    // the top-row case one interior pixel sees the change: its red mean goes from 86 to (4 * 86 +
    // 255) / 5 = 119, cut from 119.8, and the differences 33, 40, 47 score 5808.
    const DistanceCase cases[] = {
        {"1 x 1, negative bound", filled(1, 1, kBlack), filled(1, 1, kWhite), -1.0, 0.0},
        {"2 x 5, negative bound", textured(2, 5), filled(2, 5, kWhite), -1.0, 0.0},
        {"5 x 2, negative bound", textured(5, 2), filled(5, 2, kWhite), -1.0, 0.0},
        {"2 x 2", filled(2, 2, kBlack), filled(2, 2, kWhite), kFarDistance, 0.0},
        {"identical", textured(6, 5), textured(6, 5), kFarDistance, 0.0},
        {"corners only", textured(6, 5), withCorners(textured(6, 5), kWhite), kFarDistance, 0.0},
        {"3 x 3 black against white", filled(3, 3, kBlack), filled(3, 3, kWhite), kFarDistance,
         4.0 * 255 * 255},
        {"red centre reaches five stencils", filled(5, 5, kBlack),
         withPixel(filled(5, 5, kBlack), 2, 2, packColor(255, 0, 0)), kFarDistance,
         5 * redCentreTerm},
        {"white pixel in the top row", filled(5, 4, packColor(86, 52, 18)),
         withPixel(filled(5, 4, packColor(86, 52, 18)), 2, 0, kWhite), kFarDistance,
         4 * 38 * 38 + 4 * 4 + 4 * 4},
        {"one level lighter", textured(6, 5), lighter(textured(6, 5), 1), kFarDistance, 0.0},
        {"two levels lighter, 12 interior pixels", textured(6, 5), lighter(textured(6, 5), 2),
         kFarDistance, 4.0 * 12},
    };
    for (const DistanceCase& c : cases) {
        EXPECT_EQ(distance(c.target, c.canvas, c.bound), c.expected) << c.name;
        // Exchanging the pictures flips the sign of every difference, which the squares must hide.
        EXPECT_EQ(distance(c.canvas, c.target, c.bound), c.expected) << c.name << ", exchanged";
        // Salts 3 and 200 make the top bytes of target and canvas differ at every pixel.
        EXPECT_EQ(distance(withTopBits(c.target, 3), withTopBits(c.canvas, 200), c.bound),
                  c.expected)
            << c.name << ", bits 24-31 set";
    }
}

TEST(CanvasDistance, BoundStopsTheSum) {
    // Five interior pixels score 1589 each: the running sums are 1589, 3178, ... 7945.
    const Image target = filled(5, 5, kBlack);
    const Image canvas = withPixel(target, 2, 2, packColor(255, 0, 0));
    // A sum that reaches the bound is replaced by it: with 2000, the second pixel brings 3178 and
    // the result is 2000, while 7945.5 is not reached and leaves 7945.
    struct BoundCase {
        double bound;
        double expected;
    };
    const BoundCase cases[] = {
        {-1.0, -1.0},     {0.0, 0.0},       {1.0, 1.0},       {2000.0, 2000.0},
        {7944.0, 7944.0}, {7945.0, 7945.0}, {7945.5, 7945.0}, {kFarDistance, 7945.0},
    };
    for (const BoundCase& c : cases) {
        EXPECT_EQ(distance(target, canvas, c.bound), c.expected) << "bound " << c.bound;
    }
    // With interior pixels, a sum of 0 already reaches a bound below 0.
    EXPECT_EQ(distance(target, target, -1.0), -1.0);
}

// Takes differences of channel means and expects 4 * Y * Y + Cb * Cb + Cr * Cr, where each part is
// cut towards zero before it is squared.
struct TermCase {
    const char* name;
    std::int32_t dR;
    std::int32_t dG;
    std::int32_t dB;
    std::int32_t expected;
};

TEST(PixelTerm, FixedOrderOfOperations) {
    const TermCase cases[] = {
        {"no difference", 0, 0, 0, 0},
        {"white against black: Y 255", 255, 255, 255, 4 * 255 * 255},
        {"red mean 51: Y 15, Cb -8, Cr 25", 51, 0, 0, 4 * 15 * 15 + 8 * 8 + 25 * 25},
        {"Y 38, Cb 4, Cr -4", 33, 40, 47, 4 * 38 * 38 + 4 * 4 + 4 * 4},
        {"two levels: Y just below 2", 2, 2, 2, 4},
        // The fused multiply-add leaves Y just below 47; unfused it is exactly 47.
        // Cb is exactly 0 and Cr a tiny negative, both truncate to 0.
        {"fused Y", 47, 47, 47, 4 * 46 * 46},
        {"fused Y, negative", -47, -47, -47, 4 * 46 * 46},
        // Each of these changes if a product that is written as a plain product
        // gets fused into a sum.
        {"Y -236, Cb 61, Cr -12", -255, -249, -128, 4 * 236 * 236 + 61 * 61 + 12 * 12},
        {"Y -253, Cb 0, Cr -1", -255, -253, -253, 4 * 253 * 253 + 1},
        {"Y -212, Cb 10, Cr -30", -255, -195, -195, 4 * 212 * 212 + 10 * 10 + 30 * 30},
        {"Y -229, Cb 103, Cr -17", -255, -253, -46, 4 * 229 * 229 + 103 * 103 + 17 * 17},
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(pixelTerm(c.dR, c.dG, c.dB), c.expected) << c.name;
    }
}

TEST(PixelTerm, OneLevelDifferencesScoreOnlyFourSignPatterns) {
    const std::vector<std::vector<std::int32_t>> scoring = {
        {1, 1, -1}, {1, -1, -1}, {-1, 1, 1}, {-1, -1, 1}};
    for (std::int32_t dR = -1; dR <= 1; ++dR) {
        for (std::int32_t dG = -1; dG <= 1; ++dG) {
            for (std::int32_t dB = -1; dB <= 1; ++dB) {
                // A score of 1 needs Y cut to 0 and exactly one of Cb and Cr at 1 or -1. Red and
                // blue must differ in opposite directions and green must differ too: (1, 0, -1)
                // scores 0.
                const bool scores = std::find(scoring.begin(), scoring.end(),
                                              std::vector{dR, dG, dB}) != scoring.end();
                EXPECT_EQ(pixelTerm(dR, dG, dB), scores ? 1 : 0) << dR << ", " << dG << ", " << dB;
            }
        }
    }
}

TEST(PixelTerm, WholeNumberFormMatchesForEveryDifference) {
    // Every difference of channel means, so that every whole quotient that the
    // whole-number form must leave to pixelTerm is met.
    for (std::int32_t dR = -255; dR <= 255; ++dR) {
        for (std::int32_t dG = -255; dG <= 255; ++dG) {
            for (std::int32_t dB = -255; dB <= 255; ++dB) {
                // 511 values per channel make 133,432,831 triples, so the test stops at the first
                // mismatch instead of reporting each one.
                ASSERT_EQ(pixelTermInWholeNumbers(dR, dG, dB), pixelTerm(dR, dG, dB))
                    << dR << ", " << dG << ", " << dB;
            }
        }
    }
}

}  // namespace

}  // namespace strandel
