#pragma once

#include <cstdint>

#include "strandel/pixels.h"

namespace strandel {

// The curve is replaced by this many straight chords between points of the curve.
constexpr int kCurveSteps = 16;

// Sets every pixel of the curve that lies inside the picture to exactly its colour.
// Integer arithmetic only; pixels outside the picture are left out.
void drawCurve(PackedColor* canvas, std::int32_t width, std::int32_t height, const Curve& curve);

// The same on a canvas whose rows are `stride` pixels apart.
void drawCurveInRows(PackedColor* canvas, std::int32_t width, std::int32_t height,
                     std::int32_t stride, const Curve& curve);

// Calls visit(x, y) for every step of every chord of the curve, in drawing order,
// inside the picture or not.
template <typename Visit>
inline void walkCurve(const Curve& curve, Visit&& visit);

// The same, only for the steps inside a picture of width x height: the pixels
// drawCurve sets.
template <typename Visit>
inline void walkCurveInPicture(const Curve& curve, std::int32_t width, std::int32_t height,
                               Visit&& visit);

struct ChordWalk;

// Calls visitChord(ChordWalk&) for every chord of the curve that has steps, in
// drawing order, for a caller that needs to know how its steps lie on their chord.
template <typename VisitChord>
inline void forEachChord(const Curve& curve, VisitChord&& visitChord);

// Cuts `chord` to its steps inside a picture of width x height, which follow one
// another as both coordinates move one way. False when none is inside.
inline bool clipChordToPicture(ChordWalk& chord, std::int32_t width, std::int32_t height);

}  // namespace strandel

#include "raster/walk_curve.inl"
