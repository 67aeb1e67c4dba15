#include <algorithm>
#include <cmath>
#include <new>

#include "raster/square_area.h"
#include "raster/stroke.h"

namespace strandel {

namespace {

// Every point of a pixel's square lies within this distance of its centre.
constexpr double kSquareReach = 0.70711;

// Curves are followed by at most this many chords.
constexpr int kMostChords = 64;

constexpr double kFar = 1e300;

struct Vector {
    double x;
    double y;
};

Vector operator-(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y};
}

double dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y;
}

Vector unit(Vector v) {
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length};
}

// Turned a quarter, from x towards y.
Vector perpendicular(Vector v) {
    return {-v.y, v.x};
}

// The stroke in pixels, its curve replaced by chords between points of it.
struct FlatStroke {
    int chords = 0;
    Vector points[kMostChords + 1];
    double arcAt[kMostChords + 1];  // length along the chords from the start
    Vector startDirection;          // the curve's unit tangents at its ends
    Vector endDirection;
    double halfWidth = 0;
};

// Enough chords that none strays more than 1/40 of a pixel from the curve: with n
// chords the gap is |start - 2 control + end| / (4 n^2), so n^4 >= that length
// squared in tenths of a pixel.
int chordCount(const Stroke& stroke) {
    const double bendX = static_cast<double>(stroke.startX) - 2.0 * stroke.controlX + stroke.endX;
    const double bendY = static_cast<double>(stroke.startY) - 2.0 * stroke.controlY + stroke.endY;
    const double bendSquared = bendX * bendX + bendY * bendY;
    int n = 1;
    while (n < kMostChords && static_cast<double>(n) * n * n * n < bendSquared) {
        ++n;
    }
    return n;
}

Vector inPixels(std::int32_t x, std::int32_t y) {
    return {x / 10.0, y / 10.0};
}

// False for a stroke of no length, which draws nothing.
bool flatten(const Stroke& stroke, FlatStroke& flat) {
    const Vector start = inPixels(stroke.startX, stroke.startY);
    const Vector control = inPixels(stroke.controlX, stroke.controlY);
    const Vector end = inPixels(stroke.endX, stroke.endY);
    const bool controlOnStart =
        stroke.controlX == stroke.startX && stroke.controlY == stroke.startY;
    const bool controlOnEnd = stroke.controlX == stroke.endX && stroke.controlY == stroke.endY;
    if (controlOnStart && controlOnEnd) {
        return false;
    }
    flat.startDirection = unit(controlOnStart ? end - start : control - start);
    flat.endDirection = unit(controlOnEnd ? end - start : end - control);
    flat.halfWidth = stroke.width / 20.0;
    flat.chords = chordCount(stroke);
    const double n = flat.chords;
    flat.arcAt[0] = 0;
    for (int k = 0; k <= flat.chords; ++k) {
        const double t = k / n;
        const double s = 1 - t;
        const double a = s * s;
        const double b = 2 * s * t;
        const double c = t * t;
        flat.points[k] = {a * start.x + b * control.x + c * end.x,
                          a * start.y + b * control.y + c * end.y};
        if (k > 0) {
            const Vector chord = flat.points[k] - flat.points[k - 1];
            flat.arcAt[k] = flat.arcAt[k - 1] + std::sqrt(dot(chord, chord));
        }
    }
    return true;
}

struct Span {
    double low = kFar;
    double high = -kFar;

    void add(double a, double b) {
        low = std::min(low, a);
        high = std::max(high, b);
    }
};

// The x with low <= x * slope + offset <= high, narrowed into `span`.
bool narrowByLinear(double slope, double offset, double low, double high, double& from,
                    double& to) {
    if (slope == 0) {
        return offset >= low && offset <= high;
    }
    double a = (low - offset) / slope;
    double b = (high - offset) / slope;
    if (a > b) {
        std::swap(a, b);
    }
    from = std::max(from, a);
    to = std::min(to, b);
    return from <= to;
}

// The x of the points of the line at height y within `radius` of the segment a-b:
// one interval, as the region is convex (a rectangle and a disc at each end).
Span capsuleSpan(Vector a, Vector b, double radius, double y) {
    Span span;
    for (const Vector end : {a, b}) {
        const double dy = y - end.y;
        if (dy * dy <= radius * radius) {
            const double half = std::sqrt(radius * radius - dy * dy);
            span.add(end.x - half, end.x + half);
        }
    }
    const Vector chord = b - a;
    const double length = std::sqrt(dot(chord, chord));
    if (length > 0) {
        const Vector along = {chord.x / length, chord.y / length};
        const Vector side = perpendicular(along);
        double from = -kFar;
        double to = kFar;
        const double dy = y - a.y;
        if (narrowByLinear(along.x, dy * along.y - a.x * along.x, 0, length, from, to) &&
            narrowByLinear(side.x, dy * side.y - a.x * side.x, -radius, radius, from, to)) {
            span.add(from, to);
        }
    }
    return span;
}

// The smallest whole number not below v, for v well inside the range of int.
std::int32_t ceilToInt(double v) {
    const auto i = static_cast<std::int32_t>(v);
    return i < v ? i + 1 : i;
}

std::int32_t floorToInt(double v) {
    const auto i = static_cast<std::int32_t>(v);
    return i > v ? i - 1 : i;
}

// v limited to [low, high], a range of pixel indices, before it becomes an int.
double clampTo(double v, std::int32_t low, std::int32_t high) {
    return std::min(std::max(v, static_cast<double>(low)), static_cast<double>(high));
}

void startCall(StrokeScratch& scratch) {
    if (++scratch.stamp == 0) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
        scratch.stamp = 1;
    }
    scratch.covered.clear();
}

// The share of the pixel's square that the stroke covers near one of its chords:
// the band of the stroke's width around the chord's point nearest to the centre,
// taken straight across the square, and cut by a butt end where one passes
// through it.
double areaNearChord(const FlatStroke& flat, int k, double along, double squaredDistance,
                     Vector centre) {
    const Vector a = flat.points[k];
    const Vector chord = flat.points[k + 1] - a;
    const Vector nearest = {a.x + chord.x * along, a.y + chord.y * along};
    const Vector off = centre - nearest;
    const double h = flat.halfWidth;
    const int last = flat.chords - 1;
    const bool atStart = k == 0 && along == 0;
    const bool atEnd = k == last && along == 1;
    Vector normal;
    double offset;
    if (atStart || atEnd) {
        // Beyond an end: across the band as it leaves the curve.
        normal = perpendicular(atStart ? flat.startDirection : flat.endDirection);
        offset = dot(off, normal);
    } else if (squaredDistance > 1e-18) {
        offset = std::sqrt(squaredDistance);
        normal = {off.x / offset, off.y / offset};
    } else {
        normal = perpendicular(unit(dot(chord, chord) > 0 ? chord : flat.startDirection));
        offset = 0;
    }
    // The first and last chords end on the curve's normals at its ends, the
    // butt ends, and so does any chord that starts or ends within a pixel of one.
    // They cut the band only where they cross the square.
    HalfPlane planes[4] = {{normal.x, normal.y, h - offset}, {-normal.x, -normal.y, h + offset}};
    int count = 2;
    if (k == 0 || flat.arcAt[k] < kSquareReach) {
        const Vector d = flat.startDirection;
        const double ahead = dot(centre - flat.points[0], d);
        if (ahead <= -kSquareReach) {
            return 0;
        }
        if (ahead < kSquareReach) {
            planes[count++] = {-d.x, -d.y, ahead};
        }
    }
    if (k == last || flat.arcAt[last + 1] - flat.arcAt[k + 1] < kSquareReach) {
        const Vector d = flat.endDirection;
        const double before = dot(flat.points[last + 1] - centre, d);
        if (before <= -kSquareReach) {
            return 0;
        }
        if (before < kSquareReach) {
            planes[count++] = {d.x, d.y, before};
        }
    }
    if (count == 2) {
        return squareAreaBetween(normal.x, normal.y, -h - offset, h - offset);
    }
    return squareAreaInside(planes, count);
}

std::int32_t inLevels(double area) {
    return std::min(static_cast<std::int32_t>(area * 255 + 0.5), 255);
}

// Lists every pixel whose centre lies within `radius` of one of the chords, each
// with the most any chord covers of it: where the stroke is wider than its bend,
// or a butt end cuts the nearest chord, another one may reach further.
void coverPixels(const FlatStroke& flat, double radius, std::int32_t width, std::int32_t height,
                 StrokeScratch& scratch) {
    const std::uint32_t stamp = scratch.stamp;
    const int last = flat.chords - 1;
    const auto beforeNext = [&](int k, Vector centre) {
        return dot(centre - flat.points[k + 1], flat.points[k + 2] - flat.points[k + 1]) <= 0;
    };
    for (int k = 0; k < flat.chords; ++k) {
        const Vector a = flat.points[k];
        const Vector b = flat.points[k + 1];
        const Vector chord = b - a;
        const double lengthSquared = dot(chord, chord);
        const std::int32_t firstRow =
            ceilToInt(clampTo(std::min(a.y, b.y) - radius - 0.5, -1, height));
        const std::int32_t lastRow =
            floorToInt(clampTo(std::max(a.y, b.y) + radius - 0.5, -1, height));
        for (std::int32_t y = std::max(firstRow, 0); y <= std::min(lastRow, height - 1); ++y) {
            const double centreY = y + 0.5;
            const Span span = capsuleSpan(a, b, radius, centreY);
            if (span.low > span.high) {
                continue;
            }
            const std::int32_t firstColumn = ceilToInt(clampTo(span.low - 0.5, -1, width));
            const std::int32_t lastColumn = floorToInt(clampTo(span.high - 0.5, -1, width));
            for (std::int32_t x = std::max(firstColumn, 0); x <= std::min(lastColumn, width - 1);
                 ++x) {
                const Vector centre = {x + 0.5, centreY};
                const Vector toCentre = centre - a;
                double along = lengthSquared > 0 ? dot(toCentre, chord) / lengthSquared : 0;
                // A centre before an inner point or past it belongs to the
                // neighbouring chord, except in the wedge outside a bend, between
                // this chord's end and the next one's start.
                if ((along < 0 && k > 0) || (along > 1 && k < last && !beforeNext(k, centre))) {
                    continue;
                }
                along = std::min(std::max(along, 0.0), 1.0);
                const Vector off = {toCentre.x - chord.x * along, toCentre.y - chord.y * along};
                const std::int32_t coverage =
                    inLevels(areaNearChord(flat, k, along, dot(off, off), centre));
                const std::int32_t pixel = y * width + x;
                if (scratch.stamps[pixel] != stamp) {
                    scratch.stamps[pixel] = stamp;
                    scratch.slots[pixel] = static_cast<std::int32_t>(scratch.covered.size());
                    scratch.covered.push_back({pixel, coverage});
                    continue;
                }
                PixelCoverage& covered = scratch.covered[scratch.slots[pixel]];
                covered.coverage = std::max(covered.coverage, coverage);
            }
        }
    }
}

}  // namespace

bool prepareStrokeScratch(StrokeScratch& scratch, std::int32_t width, std::int32_t height) {
    try {
        const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
        scratch.stamps.assign(pixelCount, 0);
        scratch.slots.assign(pixelCount, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    scratch.stamp = 0;
    return true;
}

std::span<const PixelCoverage> coverStroke(const Stroke& stroke, std::int32_t width,
                                           std::int32_t height, StrokeScratch& scratch) {
    startCall(scratch);
    FlatStroke flat;
    if (width <= 0 || height <= 0 || !flatten(stroke, flat)) {
        return {};
    }
    coverPixels(flat, flat.halfWidth + kSquareReach, width, height, scratch);
    // Pixels only grazed are left out.
    std::erase_if(scratch.covered, [](const PixelCoverage& p) { return p.coverage == 0; });
    return scratch.covered;
}

}  // namespace strandel
