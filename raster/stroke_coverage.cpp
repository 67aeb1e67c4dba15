/*
 * Turns a stroke into its list of covered pixels: the outline's closed polygons go edge by edge
 * into the scratch, from which the list is then made.
 */
#include "raster/area_coverage.h"
#include "raster/stroke.h"
#include "raster/stroke_outline.h"

namespace strandel {

std::span<const PixelCoverage> coverStroke(const Stroke& stroke, std::int32_t width,
                                           std::int32_t height, StrokeScratch& scratch) {
    startCoverage(scratch);
    StrokeOutline outline;
    if (width <= 0 || height <= 0 || !outlineStroke(stroke, outline)) {
        return {};
    }
    int first = 0;
    for (int polygon = 0; polygon < outline.polygonCount; ++polygon) {
        const int end = outline.polygonEnds[polygon];
        for (int i = first; i < end; ++i) {
            // The last point joins its own polygon's first: with ends 4, 8 and 72, point 7 goes
            // back to point 4.
            addCoverageEdge(scratch, outline.points[i],
                            outline.points[i + 1 < end ? i + 1 : first]);
        }
        first = end;
    }
    listCoverage(scratch, width, height);
    return {scratch.covered.get(), scratch.coveredCount};
}

}  // namespace strandel
