#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/generator.h"
#include "strandel/pixels.h"
#include "tests/noise_picture.h"

namespace strandel {

// A target with smooth gradients and some noise, so that many curves help; `salt`
// varies it.
Image patternedPicture(std::int32_t width, std::int32_t height, std::uint32_t salt = 0);

// A random curve with coordinates up to `margin` beyond every edge, so that
// curves run off the picture.
Curve wanderingCurve(Generator& generator, std::int32_t width, std::int32_t height,
                     std::int32_t margin);

// Writes `picture` as a 24-bit BMP.
void writeTarget(const std::string& path, const Image& picture);

// The pixels of a 32-bit BMP as the program writes it; nothing when any header
// field, the size or an alpha byte differs from that form.
std::optional<Image> decodeBitmap32(const std::vector<unsigned char>& bytes);

struct SvgDrawing {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PackedColor background = 0;
    std::vector<Curve> curves;
};

// The size, background and curves of an "out.svg", paths in the absolute
// ("M x y Q cx cy ex ey") or relative ("M x y q ...") form; nothing when the
// document has any other shape.
std::optional<SvgDrawing> parseSvg(const std::string& text);

// The background, with every curve drawn over it in order.
Image replayDrawing(const SvgDrawing& drawing);

struct ProgressLine {
    std::int32_t iteration = 0;
    double distance = 0;
    std::int32_t canvas = 0;
};

// Every line of `out` as a progress line; nothing when a line is not exactly
// "%04X Distance: %f (%d)".
std::optional<std::vector<ProgressLine>> parseProgress(const std::string& out);

}  // namespace strandel
