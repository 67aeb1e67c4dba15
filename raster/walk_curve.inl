#pragma once

#include <cstdlib>

namespace curve_detail {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

// Weighted sums divide with truncation toward zero, as C++ integer division does.
inline Point samplePoint(const Curve& curve, std::int32_t i) {
    const std::int32_t a = kCurveSteps - i;
    const std::int32_t w0 = a * a;
    const std::int32_t w1 = 2 * a * i;
    const std::int32_t w2 = i * i;
    return {(w0 * curve.startX + w1 * curve.ctrlX + w2 * curve.endX) / 256,
            (w0 * curve.startY + w1 * curve.ctrlY + w2 * curve.endY) / 256};
}

// Steps along the longer axis from the end with the smaller coordinate on it, so
// the pixels do not depend on the chord's direction.
template <typename Visit>
void walkChord(Point p, Point q, Visit& visit) {
    const std::int32_t dx = std::abs(q.x - p.x);
    const std::int32_t dy = std::abs(q.y - p.y);
    if (dx == 0 && dy == 0) {
        return;
    }
    if (dx > dy) {
        const Point base = p.x < q.x ? p : q;
        const Point other = p.x < q.x ? q : p;
        const std::int32_t d = other.y - base.y;
        const std::int32_t h = dx / 2;
        for (std::int32_t s = 0; s <= dx; ++s) {
            visit(base.x + s, base.y + (s * d + h) / dx);
        }
    } else {
        const Point base = p.y < q.y ? p : q;
        const Point other = p.y < q.y ? q : p;
        const std::int32_t d = other.x - base.x;
        const std::int32_t h = dy / 2;
        for (std::int32_t s = 0; s <= dy; ++s) {
            visit(base.x + (s * d + h) / dy, base.y + s);
        }
    }
}

}  // namespace curve_detail

template <typename Visit>
void walkCurve(const Curve& curve, Visit&& visit) {
    curve_detail::Point previous = curve_detail::samplePoint(curve, 0);
    for (std::int32_t i = 1; i <= kCurveSteps; ++i) {
        const curve_detail::Point next = curve_detail::samplePoint(curve, i);
        curve_detail::walkChord(previous, next, visit);
        previous = next;
    }
}
