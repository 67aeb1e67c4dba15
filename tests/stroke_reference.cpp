/*
 * Computes how much of each pixel a stroke covers, by filling polygons instead of running a stroke
 * renderer. outlineOf turns the stroke, whose coordinates are in tenths of a pixel, into polygons
 * in pixels, choosing between a bent curve and points that lie on one line. referenceCoverage then
 * takes sample rows from top to bottom, gathers the crossings of all polygons with a row into one
 * list, and sweeps it left to right with a running winding number.
 */
#include "tests/stroke_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace strandel {

namespace {

struct Point {
    double x;
    double y;
};

using Polygon = std::vector<Point>;

// Linear interpolation, from at t = 0 and to at t = 1. Applied to its own results, it evaluates
// the quadratic curve.
Point along(Point from, Point to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// Needs a vector that is not zero, or the division gives NaN. Callers rule that out first.
Point unitOf(double x, double y) {
    const double length = std::hypot(x, y);
    return {x / length, y / length};
}

Polygon rectangle(Point from, Point to, double halfWidth) {
    const Point d = unitOf(to.x - from.x, to.y - from.y);
    const Point side = {-d.y * halfWidth, d.x * halfWidth};
    return {{from.x + side.x, from.y + side.y},
            {to.x + side.x, to.y + side.y},
            {to.x - side.x, to.y - side.y},
            {from.x - side.x, from.y - side.y}};
}

std::vector<Polygon> outlineOf(const Stroke& stroke) {
    const Point start = {stroke.startX / 10.0, stroke.startY / 10.0};
    const Point control = {stroke.controlX / 10.0, stroke.controlY / 10.0};
    const Point end = {stroke.endX / 10.0, stroke.endY / 10.0};
    // Width is in tenths too, so dividing by 20 gives half of it in pixels: 10 becomes 0.5.
    const double h = stroke.width / 20.0;
    const double cross =
        (control.x - start.x) * (end.y - start.y) - (control.y - start.y) * (end.x - start.x);
    // With the three points off one line, the two legs are not parallel, so their mix below is
    // never zero and unitOf has a direction at every t.
    if (cross != 0) {
        constexpr int kPoints = 4000;
        Polygon left;
        Polygon right;
        for (int i = 0; i <= kPoints; ++i) {
            const double t = static_cast<double>(i) / kPoints;
            const Point p = along(along(start, control, t), along(control, end, t), t);
            const Point d = unitOf((1 - t) * (control.x - start.x) + t * (end.x - control.x),
                                   (1 - t) * (control.y - start.y) + t * (end.y - control.y));
            left.push_back({p.x - d.y * h, p.y + d.x * h});
            right.push_back({p.x + d.y * h, p.y - d.x * h});
        }
        // The right side goes on backwards, so the ring runs out along one side and home along the
        // other. The joins between them are the butt ends.
        left.insert(left.end(), right.rbegin(), right.rend());
        return {left};
    }
    const Point out = {control.x - start.x, control.y - start.y};
    const Point back = {end.x - control.x, end.y - control.y};
    if (out.x * back.x + out.y * back.y >= 0 || (out.x == 0 && out.y == 0)) {
        // Only a stroke whose three points coincide gets here with equal ends. It has no direction
        // for rectangle to use, and covers nothing.
        if (start.x == end.x && start.y == end.y) {
            return {};
        }
        return {rectangle(start, end, h)};
    }
    // Out to where the curve turns back, which is as far along the line as it goes.
    const double t =
        std::hypot(out.x, out.y) / (std::hypot(out.x, out.y) + std::hypot(back.x, back.y));
    const Point turn = along(along(start, control, t), along(control, end, t), t);
    Polygon disc;
    const Point d = unitOf(out.x, out.y);
    for (int i = 0; i < 720; ++i) {
        // The same way round as the first rectangle.
        const double a = -2 * std::numbers::pi * i / 720;
        const Point radial = {-d.y * std::cos(a) + d.x * std::sin(a),
                              d.x * std::cos(a) + d.y * std::sin(a)};
        disc.push_back({turn.x + h * radial.x, turn.y + h * radial.y});
    }
    return {rectangle(start, turn, h), rectangle(turn, end, h), disc};
}

}  // namespace

std::vector<double> referenceCoverage(const Stroke& stroke, std::int32_t width, std::int32_t height,
                                      int samples) {
    std::vector<double> coverage(static_cast<std::size_t>(width) * height, 0.0);
    const std::vector<Polygon> outline = outlineOf(stroke);
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    for (std::int32_t y = 0; y < height; ++y) {
        for (int row = 0; row < samples; ++row) {
            // Samples sit at the middle of their cells: with 4 to a side, at 0.125, 0.375, 0.625
            // and 0.875.
            const double sampleY = y + (row + 0.5) / samples;
            crossings.clear();
            for (const Polygon& polygon : outline) {
                for (std::size_t i = 0; i < polygon.size(); ++i) {
                    const Point a = polygon[i];
                    const Point b = polygon[(i + 1) % polygon.size()];
                    // Counting a point on the row as above it makes a vertex shared by two edges
                    // count once where the outline passes through. Level edges never qualify, so
                    // the division below is never by zero.
                    if ((a.y <= sampleY) != (b.y <= sampleY)) {
                        const double t = (sampleY - a.y) / (b.y - a.y);
                        crossings.push_back({a.x + (b.x - a.x) * t, a.y < b.y ? 1 : -1});
                    }
                }
            }
            std::sort(crossings.begin(), crossings.end(),
                      [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
            int winding = 0;
            std::size_t next = 0;
            for (std::int32_t x = 0; x < width; ++x) {
                for (int column = 0; column < samples; ++column) {
                    const double sampleX = x + (column + 0.5) / samples;
                    // Both crossings and samples run left to right, so next never moves back
                    // within a row. Crossings left of the picture are taken in at the first
                    // sample.
                    while (next < crossings.size() && crossings[next].x <= sampleX) {
                        winding += crossings[next++].winding;
                    }
                    if (winding != 0) {
                        coverage[static_cast<std::size_t>(y) * width + x] +=
                            1.0 / (samples * samples);
                    }
                }
            }
        }
    }
    return coverage;
}

}  // namespace strandel
