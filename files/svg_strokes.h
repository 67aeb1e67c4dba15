#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "strandel/pixels.h"
#include "raster/stroke.h"

namespace strandel {

// A length or coordinate in tenths of a pixel as SVG reads it, as short as it
// goes: 123 is "12.3", 70 is "7", -5 is "-0.5". `buffer` must hold 16 characters.
void formatTenths(std::int32_t tenths, char* buffer);

// The shortest decimal of at most three places that an 8-bit renderer turns back
// into `opacity` / 255: 255 is "1", 128 is "0.502". `buffer` must hold 16 characters.
void formatOpacity(std::int32_t opacity, char* buffer);

// Path data of one stroke: a move to its start and one quadratic segment, in the
// relative form when that is strictly shorter. `buffer` must hold 96 characters.
void formatStrokePath(const Stroke& stroke, char* buffer);

// The one-line SVG document of a fitting-mode run: the background rectangle, then
// one path per stroke, in drawing order. Without a palette they share one group;
// with one, the strokes of each of its colours are a group of their own, an
// Inkscape layer labelled with the colour, in the palette's order. A group states
// the width and opacity most of its strokes have, and a path only one that differs.
std::string encodeStrokeSvg(std::span<const Stroke> strokes, PackedColor background,
                            std::int32_t width, std::int32_t height,
                            std::span<const PackedColor> palette = {});

}  // namespace strandel
