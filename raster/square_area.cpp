#include "raster/square_area.h"

namespace strandel {

namespace {

double absolute(double v) {
    return v < 0 ? -v : v;
}

struct Point {
    double x;
    double y;
};

// The square clipped by four half-planes has at most eight corners.
constexpr int kMostCorners = 8;

// Sutherland-Hodgman: the part of the convex polygon `in` inside the half-plane.
int clipPolygon(const Point* in, int count, const HalfPlane& plane, Point* out) {
    int outCount = 0;
    for (int i = 0; i < count; ++i) {
        const Point a = in[i];
        const Point b = in[(i + 1) % count];
        const double sideA = a.x * plane.normalX + a.y * plane.normalY - plane.limit;
        const double sideB = b.x * plane.normalX + b.y * plane.normalY - plane.limit;
        if (sideA <= 0) {
            out[outCount++] = a;
        }
        if ((sideA < 0 && sideB > 0) || (sideA > 0 && sideB < 0)) {
            const double t = sideA / (sideA - sideB);
            out[outCount++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
    }
    return outCount;
}

}  // namespace

double squareAreaBelow(double normalX, double normalY, double limit) {
    double major = absolute(normalX);
    double minor = absolute(normalY);
    if (major < minor) {
        const double swap = major;
        major = minor;
        minor = swap;
    }
    // Seen along the normal the square spans [-reach, reach]; within `flat` of its
    // centre each step of the limit adds a strip of constant width, beyond it a
    // triangle grows at a corner.
    const double reach = (major + minor) / 2;
    const double flat = (major - minor) / 2;
    if (limit <= -reach) {
        return 0;
    }
    if (limit >= reach) {
        return 1;
    }
    if (limit < -flat) {
        const double depth = limit + reach;
        return depth * depth / (2 * major * minor);
    }
    if (limit <= flat) {
        return 0.5 + limit / major;
    }
    const double rest = reach - limit;
    return 1 - rest * rest / (2 * major * minor);
}

double squareAreaInside(const HalfPlane* planes, int count) {
    Point polygons[2][kMostCorners] = {{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}};
    int corners = 4;
    int current = 0;
    for (int i = 0; i < count && corners > 0; ++i) {
        corners = clipPolygon(polygons[current], corners, planes[i], polygons[1 - current]);
        current = 1 - current;
    }
    double twiceArea = 0;
    const Point* polygon = polygons[current];
    for (int i = 0; i < corners; ++i) {
        const Point a = polygon[i];
        const Point b = polygon[(i + 1) % corners];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    return absolute(twiceArea) / 2;
}

}  // namespace strandel
