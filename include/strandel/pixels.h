#pragma once

#include <cstdint>
#include <vector>

namespace strandel {

// One pixel or colour: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using PackedColor = std::uint32_t;

constexpr int colorRed(PackedColor color) {
    return static_cast<int>(color & 0xFF);
}
constexpr int colorGreen(PackedColor color) {
    return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int colorBlue(PackedColor color) {
    return static_cast<int>((color >> 16) & 0xFF);
}

constexpr PackedColor packColor(int red, int green, int blue) {
    return static_cast<PackedColor>(red) | (static_cast<PackedColor>(green) << 8) |
           (static_cast<PackedColor>(blue) << 16);
}

// Pictures are row-major, top row first: the pixel in column x and row y is
// pixels[y * width + x].

// A picture whose pixels someone else keeps.
struct ImageView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const PackedColor* pixels = nullptr;
};

// A picture that keeps its own pixels; none when it could not be had.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;

    operator ImageView() const { return {width, height, pixels.data()}; }
};

// A quadratic Bezier stroke one pixel wide: from the start point towards the
// control point to the end point. Coordinates are pixel indices, y downwards.
struct Curve {
    std::int32_t startX;
    std::int32_t startY;
    std::int32_t endX;
    std::int32_t endY;
    std::int32_t ctrlX;
    std::int32_t ctrlY;
    PackedColor color;
};

constexpr bool operator==(const Curve& a, const Curve& b) {
    return a.startX == b.startX && a.startY == b.startY && a.endX == b.endX && a.endY == b.endY &&
           a.ctrlX == b.ctrlX && a.ctrlY == b.ctrlY && a.color == b.color;
}

}  // namespace strandel
