#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/pixels.h"

// Bits of a curve's per-pixel marks: the pixel is on the curve; the pixel is a
// listed centre; the pixel is never a centre (border and margin); and, from
// kStencilShift on, which of the centre's five stencil pixels (itself, left,
// right, above, below) are on the curve.
constexpr std::uint8_t kDrawnMark = 1;
constexpr std::uint8_t kAffectedMark = 2;
constexpr std::uint8_t kNotCentreMark = 0x80;
constexpr int kStencilShift = 2;

// Per pixel, what scoring a curve needs of the target and the committed picture.
struct StencilCentre {
    PackedColor targetMeans;  // the target's stencil means, packed like a colour
    std::int32_t term;        // the committed picture's term here
};

// The interior pixels a curve touches, and what they are compared with.
struct TermChangeInput {
    const std::int32_t* centres;
    std::size_t centreCount;
    const PackedColor* committed;
    const std::uint8_t* marks;  // at each centre, its stencil bits
    const StencilCentre* states;
    std::int32_t width;
    PackedColor color;  // the curve's colour
};

// The sum, over the centres, of the term with the curve drawn minus the committed term.
std::int64_t termChanges(const TermChangeInput& input);

// The same, one centre at a time; the reference for the vector form.
std::int64_t termChangesOneByOne(const TermChangeInput& input);

// The same, eight centres at a time; only where vectorTermChangesAvailable().
std::int64_t termChangesEightAtOnce(const TermChangeInput& input);
bool vectorTermChangesAvailable();
