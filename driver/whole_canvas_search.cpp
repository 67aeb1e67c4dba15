/*
 * Supplies the three functions of a search method that gives each candidate a full canvas. Scoring
 * draws a worker's curves and records its best canvas in its slot; copying then makes all canvases
 * equal to the winner, which the next round of drawing relies on.
 */
#include "driver/whole_canvas_search.h"

#include <cstring>

#include "driver/generator.h"
#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"

namespace {

void scoreOnWholeCanvases(WorkerSlot& slot, Generator& generator) {
    const SearchContext& context = *slot.context;
    const WorkerCanvases own = workerCanvases(slot);
    for (std::int32_t c = own.drawFrom; c < own.end; ++c) {
        const Curve curve = randomCurve(generator, context.width, context.height);
        drawCurve(context.canvases[c], context.width, context.height, curve);
        context.candidates[c] = curve;
    }
    // Canvas 0 is the committed picture: a drawn canvas must beat it strictly.
    double bound = kFarDistance;
    std::int32_t bestCanvas = own.first;
    // Starts at `first`, not `drawFrom`, so a canvas in the range that was not drawn on competes
    // too. Ties keep the earlier canvas: distances 90, 70, 70 pick the second.
    for (std::int32_t c = own.first; c < own.end; ++c) {
        const double distance = canvasDistance(context.target, context.canvases[c], context.width,
                                               context.height, bound);
        if (distance < bound) {
            bound = distance;
            bestCanvas = c;
        }
    }
    slot.bestDistance = bound;
    slot.bestCanvas = bestCanvas;
}

void copyWinnerOverAll(SearchContext& context, std::int32_t winner) {
    const std::size_t bytes =
        static_cast<std::size_t>(context.width) * context.height * sizeof(PackedColor);
    for (std::int32_t c = 0; c < context.canvasCount; ++c) {
        // The winner is skipped because memcpy must not be given overlapping memory.
        if (c != winner) {
            std::memcpy(context.canvases[c], context.canvases[winner], bytes);
        }
    }
}

const PackedColor* winningCanvas(const SearchContext& context, std::int32_t winner) {
    return context.canvases[winner];
}

}  // namespace

const SearchMethod kWholeCanvasSearch = {scoreOnWholeCanvases, copyWinnerOverAll, winningCanvas};
