/*
 * Checks the two curve walkers against slower references. Each walker's visitor records its steps
 * in a vector, and whole vectors are compared, so the order and repetition of steps count as well
 * as their positions. Chords are held to a rule written with plain division, and the walk confined
 * to a picture is held to the unconfined walk with outside steps dropped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/draw_curve.h"
#include "search/generator.h"
#include "tests/search_files.h"

namespace strandel {

namespace {

struct Step {
    std::int32_t x;
    std::int32_t y;
    bool operator==(const Step&) const = default;
};

// The chord rule written out with one truncating division per step.
std::vector<Step> chordByDivision(curve_detail::Point p, curve_detail::Point q) {
    std::vector<Step> steps;
    const std::int32_t dx = std::abs(q.x - p.x);
    const std::int32_t dy = std::abs(q.y - p.y);
    // Coinciding end points give no step, which also keeps the division by dy below from dividing
    // by zero.
    if (dx == 0 && dy == 0) {
        return steps;
    }
    // A tie, dx == dy, goes to the y branch.
    if (dx > dy) {
        // Starting at the smaller x makes the steps the same, in the same order, whichever end is
        // passed first.
        const auto base = p.x < q.x ? p : q;
        const auto other = p.x < q.x ? q : p;
        for (std::int32_t s = 0; s <= dx; ++s) {
            // Division truncates toward zero, so falling chords do not mirror rising ones: (0,0)
            // to (4,1) gives y = 0, 0, 1, 1, 1, but (0,0) to (4,-1) stays at 0, since (-4 + 2) / 4
            // is 0. Flooring would give -1 at the last step.
            steps.push_back({base.x + s, base.y + (s * (other.y - base.y) + dx / 2) / dx});
        }
    } else {
        const auto base = p.y < q.y ? p : q;
        const auto other = p.y < q.y ? q : p;
        for (std::int32_t s = 0; s <= dy; ++s) {
            steps.push_back({base.x + (s * (other.x - base.x) + dy / 2) / dy, base.y + s});
        }
    }
    return steps;
}

TEST(WalkChord, StepsMatchTruncatingDivisionForEveryDirection) {
    for (std::int32_t px = -7; px <= 7; ++px) {
        for (std::int32_t py = -7; py <= 7; ++py) {
            for (std::int32_t qx = -7; qx <= 7; ++qx) {
                for (std::int32_t qy = -7; qy <= 7; ++qy) {
                    std::vector<Step> walked;
                    auto visit = [&](std::int32_t x, std::int32_t y) { walked.push_back({x, y}); };
                    curve_detail::walkChord({px, py}, {qx, qy}, visit);
                    ASSERT_EQ(walked, chordByDivision({px, py}, {qx, qy}))
                        << "(" << px << "," << py << ") to (" << qx << "," << qy << ")";
                }
            }
        }
    }
}

TEST(WalkCurve, InPictureVisitsTheStepsInsideAndNoOthers) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    for (const Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{5, 7}, Size{40, 30}}) {
        // The seed depends on the size alone, 507 for 5 by 7, so a failing round can be repeated.
        Generator generator{static_cast<std::uint32_t>(size.width * 100 + size.height)};
        for (int round = 0; round < 300; ++round) {
            const Curve curve = wanderingCurve(generator, size.width, size.height, 8);
            std::vector<Step> inside;
            walkCurve(curve, [&](std::int32_t x, std::int32_t y) {
                if (x >= 0 && x < size.width && y >= 0 && y < size.height) {
                    inside.push_back({x, y});
                }
            });
            std::vector<Step> walked;
            walkCurveInPicture(curve, size.width, size.height, [&](std::int32_t x, std::int32_t y) {
                walked.push_back({x, y});
            });
            ASSERT_EQ(walked, inside) << size.width << "x" << size.height << " round " << round;
        }
    }
}

}  // namespace

}  // namespace strandel
