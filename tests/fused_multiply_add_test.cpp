/*
 * Checks fusedMultiplyAdd against exact results, bit for bit.
 */
#include <gtest/gtest.h>

#include "raster/fused_multiply_add.h"

namespace strandel {

namespace {

struct FmaCase {
    const char* name;
    double a;
    double b;
    double c;
    double expected;
};

// Each case is one that a multiply-add rounded twice gets wrong in the last bit.
TEST(FusedMultiplyAdd, RoundsOnlyOnce) {
    // In the tie case the product is 1 + 2^-51 + 2^-104. Adding 2^-53 lands just above the middle
    // between two doubles, so it rounds up to 1 + 3 * 2^-52. Rounding the product first would lose
    // 2^-104, and the tie would go down to the even neighbour.
    const FmaCase cases[] = {
        {"luma of a dark blue, green and red difference", 0.114, -255.0, -0x1.f9178d4fdf3b5p+6,
         -0x1.36af9db22d0e5p+7},
        {"luma, neighbouring green", 0.114, -255.0, -0x1.f6be76c8b4395p+6, -0x1.3583126e978d5p+7},
        {"blue-difference chroma part", 0.1684, -255.0, -0x1.f8083126e978dp+5,
         -0x1.a7c8b43958106p+6},
        {"tie broken only by the product's lowest bit", 0x1.0000000000001p+0, 0x1.0000000000001p+0,
         0x1p-53, 0x1.0000000000003p+0},
        {"all that is left is the product's rounding error", 0x1.0000000000001p+0,
         0x1.0000000000001p+0, -0x1.0000000000002p+0, 0x1p-104},
        {"exact whole numbers", 3.0, -7.0, 100.0, 79.0},
        {"zero product", 0.0, 0.114, -12.5, -12.5},
    };
    for (const FmaCase& c : cases) {
        EXPECT_EQ(fusedMultiplyAdd(c.a, c.b, c.c), c.expected) << c.name;
    }
}

}  // namespace

}  // namespace strandel
