/*
 * Scores a curve without drawing it: at each listed centre the stencil reads the curve's colour
 * wherever a pixel is marked as drawn, and the new term less the cached one joins the sum.
 */
#include "raster/term_changes.h"

#include "raster/canvas_distance.h"
#include "raster/fma_clones.h"
#include "raster/stencil_means.h"

namespace strandel {

namespace {

// Multiversioned functions stay internal: not every compiler lets other files
// call them by name.
STRANDEL_FMA_CLONES
std::int64_t sumTermChangesOneByOne(const TermChangeInput& input) {
    std::int64_t change = 0;
    for (std::size_t k = 0; k < input.blockCount; ++k) {
        const CentreBlock block = input.blocks[k];
        for (std::int32_t lane = 0; lane < kBlockWidth; ++lane) {
            // Lane n is bit 8n, so lanes of 0x00010001 list the centres at start and start + 2.
            if (((block.lanes >> (8 * lane)) & 1) == 0) {
                continue;
            }
            const std::int32_t centre = block.start + lane;
            const ChannelMeans means = stencilMeans(centre, input.stride, [&input](std::int32_t j) {
                return (input.marks[j] & kDrawnMark) != 0 ? input.color : input.committed[j];
            });
            const CachedPixel cached = input.cached[centre];
            const std::int32_t term = termOfMeans(means, unpackMeans(cached.targetMeans));
            change += term - cached.term;
            if (input.updated != nullptr) {
                input.updated[centre].term = term;
            }
        }
    }
    // Exact whatever `limit` holds, as no centre is skipped for it; the AVX2 form relies on this
    // for an odd last block.
    return change;
}

}  // namespace

std::int64_t termChangesOneByOne(const TermChangeInput& input) {
    return sumTermChangesOneByOne(input);
}

}  // namespace strandel
