/*
 * Pins the random numbers behind the curves, so that a seed keeps giving the same drawing. It
 * fixes the first draws, the seeding and the first curve by value, then checks that skipping
 * curves and drawing them leave the same state.
 */
#include <gtest/gtest.h>

#include "search/generator.h"

namespace strandel {

namespace {

TEST(Generator, FirstTenDrawsForSeedOne) {
    Generator generator = seedGenerator(0, 1);
    const std::int32_t expected[] = {41,    18467, 6334,  26500, 19169,
                                     15724, 11478, 29358, 26962, 24464};
    for (const std::int32_t draw : expected) {
        EXPECT_EQ(nextDraw(generator), draw);
    }
}

TEST(Generator, SeedIsIndexPlusClockWrappingAt32Bits) {
    struct SeedCase {
        std::int32_t index;
        std::uint32_t clock;
        std::uint32_t state;
    };
    // The last case wraps: 3 + 0xFFFFFFFE is 2^32 + 1, which leaves 1.
    const SeedCase cases[] = {
        {0, 1, 1},
        {1, 0, 1},
        {7, 1700000000u, 1700000007u},
        {3, 0xFFFFFFFEu, 1},
    };
    for (const SeedCase& c : cases) {
        EXPECT_EQ(seedGenerator(c.index, c.clock).state, c.state) << c.index << " " << c.clock;
    }
}

TEST(RandomCurve, FirstCurveForSeedOneInA100By50Picture) {
    Generator generator = seedGenerator(0, 1);
    const Curve curve = randomCurve(generator, 100, 50);
    // Follows from the draws listed above. The low bytes of 41, 18467 and 6334 are 0x29, 0x23 and
    // 0xBE; the next six, modulo 100 or 50 in turn, give 0, 19, 24, 28, 58 and 12.
    EXPECT_EQ(curve, (Curve{0, 19, 24, 28, 58, 12, 0x2923BE}));
    // Blue, green and red came from the first three draws, the rest from six more.
    Generator replay = seedGenerator(0, 1);
    for (int i = 0; i < 9; ++i) {
        nextDraw(replay);
    }
    // Equal states show that a curve uses up exactly nine draws.
    EXPECT_EQ(generator.state, replay.state);
}

// Parts of a worker start their curves from a skipped generator: it must stand
// where drawing the curves one by one leaves it, from any state.
TEST(Generator, SkippingCurvesLandsWhereDrawingThemDoes) {
    for (const std::uint32_t seed : {0u, 1u, 1700000007u, 0xFFFFFFFFu}) {
        Generator drawn{seed};
        for (std::int32_t curves = 0; curves <= 16; ++curves) {
            // Compared before the next curve is drawn, so the first round checks that skipping 0
            // curves changes nothing.
            EXPECT_EQ(skipCurves(Generator{seed}, curves).state, drawn.state)
                << "seed " << seed << ", " << curves << " curves";
            randomCurve(drawn, 100, 50);
        }
    }
}

TEST(RandomCurve, OnePixelWideOrHighGivesZeroCoordinatesOnThatAxis) {
    struct SizeCase {
        std::int32_t width;
        std::int32_t height;
    };
    for (const SizeCase size : {SizeCase{1, 40}, SizeCase{40, 1}, SizeCase{1, 1}}) {
        Generator generator = seedGenerator(0, 99);
        for (int i = 0; i < 50; ++i) {
            const Curve c = randomCurve(generator, size.width, size.height);
            if (size.width == 1) {
                // Or-ing the three coordinates gives 0 just when all of them are 0.
                ASSERT_EQ(c.startX | c.endX | c.ctrlX, 0);
            }
            if (size.height == 1) {
                ASSERT_EQ(c.startY | c.endY | c.ctrlY, 0);
            }
            // The top byte of a packed colour stays clear.
            ASSERT_EQ(c.color >> 24, 0u);
        }
    }
}

}  // namespace

}  // namespace strandel
