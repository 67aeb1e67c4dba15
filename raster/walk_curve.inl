#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace curve_detail {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

}  // namespace curve_detail

// Where a pixel lies on its chord: whether the chord steps along x (one pixel per
// column) or along y (one per row, its neighbours in the next rows at most one
// column apart), and whether the pixel is the chord's first or last step.
struct ChordStep {
    bool alongX;
    bool first;
    bool last;
};

namespace curve_detail {

// Weighted sums divide with truncation toward zero, as C++ integer division does.
[[gnu::always_inline]] inline Point samplePoint(const Curve& curve, std::int32_t i) {
    const std::int32_t a = kCurveSteps - i;
    const std::int32_t w0 = a * a;
    const std::int32_t w1 = 2 * a * i;
    const std::int32_t w2 = i * i;
    return {(w0 * curve.startX + w1 * curve.ctrlX + w2 * curve.endX) / 256,
            (w0 * curve.startY + w1 * curve.ctrlY + w2 * curve.endY) / 256};
}

// The offset (s * d + h) / n on the shorter axis for s = 0, 1, ..., n, divided with
// truncation toward zero, h = n / 2 and |d| <= n. Below zero truncation rounds up,
// so the offset is sign(d) * floor(max(s * |d| + (d < 0 ? -h : h), 0) / n): one
// running remainder in either case, carried once it reaches n.
struct ChordOffset {
    std::int32_t value;
    std::int32_t remainder;
    std::int32_t step;  // |d|
    std::int32_t sign;  // of d, 1 for zero
    std::int32_t n;

    ChordOffset(std::int32_t d, std::int32_t n)
        : value(0),
          remainder(d < 0 ? -(n / 2) : n / 2),
          step(std::abs(d)),
          sign(d < 0 ? -1 : 1),
          n(n) {}

    // Without branches: whether a step carries follows the chord's slope in no
    // pattern a branch predictor could learn.
    [[gnu::always_inline]] void advance() {
        remainder += step;
        const std::int32_t beyond = remainder - n;
        const std::int32_t carry = ~(beyond >> 31);  // all ones from n on
        remainder = (beyond & carry) | (remainder & ~carry);
        value += sign & carry;
    }
};

// Steps along the longer axis from the end with the smaller coordinate on it, so
// the pixels do not depend on the chord's direction. A visitor that takes a
// ChordStep too learns how the pixel lies on its chord.
template <typename Visit>
[[gnu::always_inline]] inline void walkChord(Point p, Point q, Visit& visit) {
    const std::int32_t dx = std::abs(q.x - p.x);
    const std::int32_t dy = std::abs(q.y - p.y);
    if (dx == 0 && dy == 0) {
        return;
    }
    const bool alongX = dx > dy;
    const std::int32_t n = alongX ? dx : dy;
    const Point base = alongX ? (p.x < q.x ? p : q) : (p.y < q.y ? p : q);
    const Point other = alongX ? (p.x < q.x ? q : p) : (p.y < q.y ? q : p);
    const std::int32_t d = alongX ? other.y - base.y : other.x - base.x;
    ChordOffset offset(d, n);
    for (std::int32_t s = 0; s <= n; ++s) {
        const std::int32_t x = alongX ? base.x + s : base.x + offset.value;
        const std::int32_t y = alongX ? base.y + offset.value : base.y + s;
        if constexpr (std::is_invocable_v<Visit&, std::int32_t, std::int32_t, ChordStep>) {
            visit(x, y, ChordStep{alongX, s == 0, s == n});
        } else {
            visit(x, y);
        }
        offset.advance();
    }
}

}  // namespace curve_detail

template <typename Visit>
[[gnu::always_inline]] inline void walkCurve(const Curve& curve, Visit&& visit) {
    curve_detail::Point previous = curve_detail::samplePoint(curve, 0);
    for (std::int32_t i = 1; i <= kCurveSteps; ++i) {
        const curve_detail::Point next = curve_detail::samplePoint(curve, i);
        curve_detail::walkChord(previous, next, visit);
        previous = next;
    }
}
