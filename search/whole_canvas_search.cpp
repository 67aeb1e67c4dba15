/*
 * Scores candidates by drawing each on a full copy of the committed picture and measuring the
 * whole canvas against the target. Between iterations all canvases are equal; scoring makes them
 * differ, and commitWinner makes them equal again. Parts touch separate canvases, so they can run
 * side by side, while the commit must wait for all of them.
 */
#include "search/whole_canvas_search.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/canvas_distance.h"
#include "raster/draw_curve.h"

namespace strandel {

bool prepareSearchMethod(WholeCanvasSearch& search, const SearchContext& context,
                         PackedColor background) {
    const std::size_t pixelCount = static_cast<std::size_t>(context.width) * context.height;
    try {
        for (std::int32_t c = 0; c < context.canvasCount; ++c) {
            search.canvases.emplace_back(new PackedColor[pixelCount]);
            std::fill_n(search.canvases.back().get(), pixelCount, background);
        }
    } catch (const std::bad_alloc&) {
        // Canvases made before the failure stay owned by the vector and are freed with it.
        return false;
    }
    return true;
}

void scoreCandidates(WholeCanvasSearch& search, const SearchContext& context,
                     const WorkerSlot& slot, std::int32_t part, CanvasReport& report,
                     std::int32_t /*thread*/) {
    const WorkerCanvases own = partCanvases(context, slot, part);
    // Works on a copy moved past earlier parts' curves, so parts can run in any order: part 2 of
    // worker 1 starts at canvas 24 and skips 8 curves.
    Generator generator = generatorAtCanvas(context, slot, own.drawFrom);
    for (std::int32_t c = own.drawFrom; c < own.end; ++c) {
        const Curve curve = randomCurve(generator, context.width, context.height);
        drawCurve(search.canvases[c].get(), context.width, context.height, curve);
        context.candidates[c] = curve;
    }
    // Canvas 0 is the committed picture: a drawn canvas must beat it strictly.
    double bound = kFarDistance;
    std::int32_t bestCanvas = own.first;
    // Starts at first, not drawFrom, so worker 0's first part also scores the undrawn canvas 0.
    for (std::int32_t c = own.first; c < own.end; ++c) {
        const double distance = canvasDistance(context.target, search.canvases[c].get(),
                                               context.width, context.height, bound);
        if (distance < bound) {
            bound = distance;
            bestCanvas = c;
        }
    }
    report.bestDistance = bound;
    report.bestCanvas = bestCanvas;
}

void commitWinner(WholeCanvasSearch& search, const SearchContext& context, std::int32_t winner) {
    const std::size_t bytes =
        static_cast<std::size_t>(context.width) * context.height * sizeof(PackedColor);
    for (std::int32_t c = 0; c < context.canvasCount; ++c) {
        // Copying the winner onto itself would hand memcpy overlapping ranges. When canvas 0 wins,
        // this loop wipes out the drawn candidates.
        if (c != winner) {
            std::memcpy(search.canvases[c].get(), search.canvases[winner].get(), bytes);
        }
    }
}

// After a commit every canvas holds the committed picture.
const PackedColor* committedPicture(const WholeCanvasSearch& search) {
    return search.canvases[0].get();
}

}  // namespace strandel
