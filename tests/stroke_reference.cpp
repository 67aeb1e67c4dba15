#include "tests/stroke_reference.h"

#include <cmath>

namespace strandel {

namespace {

struct Point {
    double x;
    double y;
};

struct Curve3 {
    Point start;
    Point control;
    Point end;

    Point at(double t) const {
        const double s = 1 - t;
        return {s * s * start.x + 2 * s * t * control.x + t * t * end.x,
                s * s * start.y + 2 * s * t * control.y + t * t * end.y};
    }
    // Where the derivative vanishes at an end (the control point on it), the
    // direction of the curve leaving it, as SVG takes it.
    Point tangentAt(double t) const {
        const Point d = {2 * (1 - t) * (control.x - start.x) + 2 * t * (end.x - control.x),
                         2 * (1 - t) * (control.y - start.y) + 2 * t * (end.y - control.y)};
        if (d.x == 0 && d.y == 0 && (t == 0 || t == 1)) {
            return {end.x - start.x, end.y - start.y};
        }
        return d;
    }
    // Zero where the curve's point at t is the foot of a normal through p.
    double footTest(Point p, double t) const {
        const Point b = at(t);
        const Point d = tangentAt(t);
        return (p.x - b.x) * d.x + (p.y - b.y) * d.y;
    }
};

bool onANormalWithin(const Curve3& curve, Point p, double reach) {
    constexpr int kSteps = 48;
    const auto within = [&](double t) {
        const Point b = curve.at(t);
        return std::hypot(p.x - b.x, p.y - b.y) <= reach;
    };
    double previousT = 0;
    double previous = curve.footTest(p, 0);
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double value = curve.footTest(p, t);
        if (previous == 0 && within(previousT)) {
            return true;
        }
        if ((previous < 0) != (value < 0)) {
            double low = previousT;
            double high = t;
            for (int k = 0; k < 30; ++k) {
                const double middle = (low + high) / 2;
                if ((curve.footTest(p, middle) < 0) == (previous < 0)) {
                    low = middle;
                } else {
                    high = middle;
                }
            }
            if (within((low + high) / 2)) {
                return true;
            }
        }
        previousT = t;
        previous = value;
    }
    return previous == 0 && within(1);
}

}  // namespace

std::vector<double> referenceCoverage(const Stroke& stroke, std::int32_t width, std::int32_t height,
                                      int samples) {
    const Curve3 curve = {{stroke.startX / 10.0, stroke.startY / 10.0},
                          {stroke.controlX / 10.0, stroke.controlY / 10.0},
                          {stroke.endX / 10.0, stroke.endY / 10.0}};
    const double reach = stroke.width / 20.0;
    // Only pixels near the curve's hull can be reached.
    const double left = std::fmin(curve.start.x, std::fmin(curve.control.x, curve.end.x)) - reach;
    const double right = std::fmax(curve.start.x, std::fmax(curve.control.x, curve.end.x)) + reach;
    const double top = std::fmin(curve.start.y, std::fmin(curve.control.y, curve.end.y)) - reach;
    const double bottom = std::fmax(curve.start.y, std::fmax(curve.control.y, curve.end.y)) + reach;
    std::vector<double> coverage(static_cast<std::size_t>(width) * height, 0.0);
    if (stroke.startX == stroke.controlX && stroke.controlX == stroke.endX &&
        stroke.startY == stroke.controlY && stroke.controlY == stroke.endY) {
        return coverage;  // a point: no length, no area
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (x + 1 < left || x > right || y + 1 < top || y > bottom) {
                continue;
            }
            int inside = 0;
            for (int i = 0; i < samples; ++i) {
                for (int j = 0; j < samples; ++j) {
                    const Point p = {x + (j + 0.5) / samples, y + (i + 0.5) / samples};
                    inside += onANormalWithin(curve, p, reach) ? 1 : 0;
                }
            }
            coverage[static_cast<std::size_t>(y) * width + x] =
                static_cast<double>(inside) / (samples * samples);
        }
    }
    return coverage;
}

}  // namespace strandel
