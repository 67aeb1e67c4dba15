#pragma once

namespace strandel {

// The points e of the plane, relative to a pixel's centre, with
// e.x * normalX + e.y * normalY <= limit; the normal has length 1.
struct HalfPlane {
    double normalX;
    double normalY;
    double limit;
};

// How much of the pixel's square [-1/2, 1/2] x [-1/2, 1/2] lies in the half-plane:
// the exact area, in closed form.
double squareAreaBelow(double normalX, double normalY, double limit);

// How much of the square lies between two parallel lines: low < e.normal <= high.
inline double squareAreaBetween(double normalX, double normalY, double low, double high) {
    return squareAreaBelow(normalX, normalY, high) - squareAreaBelow(normalX, normalY, low);
}

// How much of the square lies in every one of up to four half-planes, by clipping
// the square's polygon.
double squareAreaInside(const HalfPlane* planes, int count);

}  // namespace strandel
