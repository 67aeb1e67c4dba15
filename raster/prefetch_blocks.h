#pragma once

#include <cstddef>

#include "raster/term_changes.h"

namespace strandel {

// How many blocks ahead the term sums ask for the memory they will read: the
// blocks lie along the curve, scattered over the picture, and each would
// otherwise wait for its rows in turn.
constexpr std::size_t kBlocksAhead = 16;

// Asks for the rows of a block's stencils and its cached values. Always inlined:
// GCC 12 takes a function of prefetches alone for one without effects, and drops
// the calls to it that it has not inlined yet.
[[gnu::always_inline]] inline void prefetchBlock(const TermChangeInput& input, CentreBlock block) {
    __builtin_prefetch(input.committed + block.start - input.stride, 0, 3);
    __builtin_prefetch(input.committed + block.start, 0, 3);
    __builtin_prefetch(input.committed + block.start + input.stride, 0, 3);
    __builtin_prefetch(input.cached + block.start, 0, 3);
}

}  // namespace strandel
