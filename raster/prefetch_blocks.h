#pragma once

#include <cstddef>

#include "raster/term_changes.h"

namespace strandel {

// How many blocks ahead the term sums ask for the memory they will read: the
// blocks lie along the curve, scattered over the picture, and each would
// otherwise wait for its rows in turn.
constexpr std::size_t kBlocksAhead = 16;

// Asks for the rows of a block's stencils and its cached values.
inline void prefetchBlock(const TermChangeInput& input, CentreBlock block) {
    const auto ask = [](const void* address) { __builtin_prefetch(address, 0, 3); };
    ask(input.committed + block.start - input.stride);
    ask(input.committed + block.start);
    ask(input.committed + block.start + input.stride);
    ask(input.cached + block.start);
}

}  // namespace strandel
