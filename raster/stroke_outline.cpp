#include "raster/stroke_outline.h"

#include <cmath>
#include <cstdint>

namespace strandel {

namespace {

// Within this many offset points to a side, a curve is followed closely.
constexpr int kMostSidePoints = (StrokeOutline::kMostPoints - 2) / 2;
constexpr int kMostUniformChords = 64;
// Chords halved at most this many times where the curve turns fast.
constexpr int kMostHalvings = 8;
// A closed turn of 64 chords strays less than 1/40 of a pixel from a circle of
// radius 16, the widest stroke's half width.
constexpr int kTurnPoints = 64;

PlanePoint operator-(PlanePoint a, PlanePoint b) {
    return {a.x - b.x, a.y - b.y};
}

double dot(PlanePoint a, PlanePoint b) {
    return a.x * b.x + a.y * b.y;
}

// Zero for zero, which rounding might make of a curve's derivative where it all
// but vanishes.
PlanePoint unit(PlanePoint v) {
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? PlanePoint{v.x / length, v.y / length} : PlanePoint{0, 0};
}

// Turned a quarter, from x towards y.
PlanePoint perpendicular(PlanePoint v) {
    return {-v.y, v.x};
}

PlanePoint inPixels(std::int32_t x, std::int32_t y) {
    return {x / 10.0, y / 10.0};
}

struct Bezier {
    PlanePoint start;
    PlanePoint control;
    PlanePoint end;

    PlanePoint at(double t) const {
        const double s = 1 - t;
        const double a = s * s;
        const double b = 2 * s * t;
        const double c = t * t;
        return {a * start.x + b * control.x + c * end.x, a * start.y + b * control.y + c * end.y};
    }
    PlanePoint normalAt(double t) const {
        const double s = 1 - t;
        return perpendicular(unit({s * (control.x - start.x) + t * (end.x - control.x),
                                   s * (control.y - start.y) + t * (end.y - control.y)}));
    }
};

void addPoint(StrokeOutline& outline, int& count, PlanePoint p) {
    outline.points[count++] = p;
}

void closePolygon(StrokeOutline& outline, int count) {
    outline.polygonEnds[outline.polygonCount++] = count;
}

// Uniform chords enough that none strays 1/40 of a pixel from the curve: with n
// chords the gap is |start - 2 control + end| / (4 n^2), so n^4 >= that length
// squared in tenths of a pixel.
int uniformChordCount(const Stroke& stroke) {
    const double bendX = static_cast<double>(stroke.startX) - 2.0 * stroke.controlX + stroke.endX;
    const double bendY = static_cast<double>(stroke.startY) - 2.0 * stroke.controlY + stroke.endY;
    const double bendSquared = bendX * bendX + bendY * bendY;
    int n = 1;
    while (n < kMostUniformChords && static_cast<double>(n) * n * n * n < bendSquared) {
        ++n;
    }
    return n;
}

struct Sample {
    double t;
    PlanePoint point;
    PlanePoint normal;
};

// The offset of a chord strays h (1 - cos a) / 2 from the offset curve where the
// normal turns by a between its ends: under 1/40 of a pixel when cos a is at
// least 1 - 1 / (20 h).
void addSamplesUpTo(const Bezier& curve, const Sample& from, const Sample& to, double leastCosine,
                    int halvings, Sample* samples, int& count) {
    if (halvings < kMostHalvings && count < kMostSidePoints - 2 &&
        dot(from.normal, to.normal) < leastCosine) {
        const double t = 0.5 * (from.t + to.t);
        const Sample middle = {t, curve.at(t), curve.normalAt(t)};
        addSamplesUpTo(curve, from, middle, leastCosine, halvings + 1, samples, count);
        addSamplesUpTo(curve, middle, to, leastCosine, halvings + 1, samples, count);
        return;
    }
    samples[count++] = to;
}

void outlineCurve(const Stroke& stroke, const Bezier& curve, double halfWidth,
                  StrokeOutline& outline) {
    Sample samples[kMostSidePoints];
    const int chords = uniformChordCount(stroke);
    const double leastCosine = 1 - 1 / (20 * halfWidth);
    int count = 0;
    samples[count++] = {0, curve.start, curve.normalAt(0)};
    for (int k = 1; k <= chords; ++k) {
        const double t = static_cast<double>(k) / chords;
        const Sample next = {t, k == chords ? curve.end : curve.at(t), curve.normalAt(t)};
        addSamplesUpTo(curve, samples[count - 1], next, leastCosine, 0, samples, count);
    }
    int points = 0;
    for (int i = 0; i < count; ++i) {
        const Sample& s = samples[i];
        addPoint(outline, points,
                 {s.point.x + halfWidth * s.normal.x, s.point.y + halfWidth * s.normal.y});
    }
    for (int i = count - 1; i >= 0; --i) {
        const Sample& s = samples[i];
        addPoint(outline, points,
                 {s.point.x - halfWidth * s.normal.x, s.point.y - halfWidth * s.normal.y});
    }
    closePolygon(outline, points);
}

void addRectangle(StrokeOutline& outline, int& points, PlanePoint from, PlanePoint to,
                  PlanePoint direction, double halfWidth) {
    const PlanePoint side = perpendicular(direction);
    const PlanePoint offset = {halfWidth * side.x, halfWidth * side.y};
    addPoint(outline, points, {from.x + offset.x, from.y + offset.y});
    addPoint(outline, points, {to.x + offset.x, to.y + offset.y});
    addPoint(outline, points, {to.x - offset.x, to.y - offset.y});
    addPoint(outline, points, {from.x - offset.x, from.y - offset.y});
    closePolygon(outline, points);
}

// A circle, turning the same way as a rectangle drawn along `direction` does, so
// that where they overlap the nonzero rule counts both: on the rectangle's side
// left of the travel, a quarter turn from the direction, it moves along it.
void addTurn(StrokeOutline& outline, int& points, PlanePoint centre, PlanePoint direction,
             double radius) {
    // cos and sin of a 64th of a turn.
    constexpr double kCos = 0.99518472667219688624;
    constexpr double kSin = 0.098017140329560601994;
    PlanePoint radial = perpendicular(direction);
    for (int i = 0; i < kTurnPoints; ++i) {
        addPoint(outline, points, {centre.x + radius * radial.x, centre.y + radius * radial.y});
        radial = {radial.x * kCos + radial.y * kSin, radial.y * kCos - radial.x * kSin};
    }
    closePolygon(outline, points);
}

}  // namespace

bool outlineStroke(const Stroke& stroke, StrokeOutline& outline) {
    outline.polygonCount = 0;
    for (const std::int32_t c : {stroke.startX, stroke.startY, stroke.controlX, stroke.controlY,
                                 stroke.endX, stroke.endY}) {
        // Beyond, the products of differences below would not fit 64 bits.
        if (c > kFarthestStrokeCoordinate || c < -kFarthestStrokeCoordinate) {
            return false;
        }
    }
    const Bezier curve = {inPixels(stroke.startX, stroke.startY),
                         inPixels(stroke.controlX, stroke.controlY),
                         inPixels(stroke.endX, stroke.endY)};
    const double halfWidth = stroke.width / 20.0;
    const std::int64_t toControlX = static_cast<std::int64_t>(stroke.controlX) - stroke.startX;
    const std::int64_t toControlY = static_cast<std::int64_t>(stroke.controlY) - stroke.startY;
    const std::int64_t toEndX = static_cast<std::int64_t>(stroke.endX) - stroke.startX;
    const std::int64_t toEndY = static_cast<std::int64_t>(stroke.endY) - stroke.startY;
    if (toControlX * toEndY != toControlY * toEndX) {
        outlineCurve(stroke, curve, halfWidth, outline);
        return true;
    }
    // All three points on one line.
    const bool controlOnStart = toControlX == 0 && toControlY == 0;
    const std::int64_t fromControlX = toEndX - toControlX;
    const std::int64_t fromControlY = toEndY - toControlY;
    if (controlOnStart || toControlX * fromControlX + toControlY * fromControlY >= 0) {
        if (toEndX == 0 && toEndY == 0) {
            return false;
        }
        int points = 0;
        addRectangle(outline, points, curve.start, curve.end, unit(curve.end - curve.start),
                     halfWidth);
        return true;
    }
    // It goes out towards the control point, turns where the curve's derivative
    // vanishes, and comes back.
    const double out =
        std::sqrt(static_cast<double>(toControlX * toControlX + toControlY * toControlY));
    const double back =
        std::sqrt(static_cast<double>(fromControlX * fromControlX + fromControlY * fromControlY));
    const PlanePoint turn = curve.at(out / (out + back));
    const PlanePoint direction = unit(curve.control - curve.start);
    int points = 0;
    addRectangle(outline, points, curve.start, turn, direction, halfWidth);
    addRectangle(outline, points, turn, curve.end, {-direction.x, -direction.y}, halfWidth);
    addTurn(outline, points, turn, direction, halfWidth);
    return true;
}

}  // namespace strandel
