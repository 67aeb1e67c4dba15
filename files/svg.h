#pragma once

#include <cstdint>
#include <string>

#include "files/byte_sink.h"
#include "strandel/pixels.h"

namespace strandel {

// Red, green, blue as the six hexadecimal digits of an SVG colour.
unsigned svgHexColor(PackedColor color);

// Path data of one curve: a move to its start and one quadratic segment, in the
// relative form when that is strictly shorter, else in the absolute form.
// `buffer` must hold 64 characters.
void formatPathData(const Curve& curve, char* buffer);

// Puts the one-line SVG document into `sink` a block at a time: the background
// rectangle, then one path per curve. 0 or the errno value the sink stopped it with.
int putSvg(const ByteSink& sink, const Curve* curves, std::int32_t count, PackedColor background,
           std::int32_t width, std::int32_t height);

// The same document, whole.
std::string encodeSvg(const Curve* curves, std::int32_t count, PackedColor background,
                      std::int32_t width, std::int32_t height);

}  // namespace strandel
