#pragma once

#include "raster/area_coverage.h"
#include "raster/stroke.h"

namespace strandel {

// The closed polygons whose nonzero fill is the stroke's area, as SVG renderers
// outline a stroke: the curve offset by half the width to either side at points
// close enough together that no chord strays a fortieth of a pixel from the
// offset curve, joined by the butt ends. A straight stroke that turns back on its
// line is two rectangles, there and back, with a round end where it turns, as
// renderers draw it.
struct StrokeOutline {
    static constexpr int kMostPoints = 600;
    static constexpr int kMostPolygons = 3;
    PlanePoint points[kMostPoints];
    int polygonEnds[kMostPolygons];  // each polygon's points end before this index
    int polygonCount = 0;
};

// False for a stroke of no length, or with a coordinate too far, which covers
// nothing.
bool outlineStroke(const Stroke& stroke, StrokeOutline& outline);

}  // namespace strandel
