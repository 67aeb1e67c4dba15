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

// A stroke's width for stroke-width: its tenths, but one pixel as "1.001". Chromium
// draws a stroke no wider than a pixel as a hairline, a pixel's worth of colour
// per step along its longer axis, which on a diagonal is 30 % less than its area;
// a thousandth more and it fills the stroke's area as it does every wider one.
// (Measured on 5000 one-pixel strokes fitted to the example: the SVG rendered by
// Chromium fell 1.8 dB below the bitmap with "1", 0.1 dB with "1.001".)
void formatStrokeWidth(std::int32_t tenths, char* buffer);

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
