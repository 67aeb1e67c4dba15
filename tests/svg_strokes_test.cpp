/*
 * Pins down the text written for strokes, from single numbers up to whole documents. The number
 * tests check how tenths of a pixel and opacity levels are shortened, and the path test checks the
 * choice between relative and absolute coordinates. The document tests compare complete strings,
 * so a change in attribute order, spacing or number format fails them. Strokes are built through
 * strokeOf, whose defaults are one pixel wide, opaque and black.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/svg_strokes.h"

namespace strandel {
namespace {

TEST(StrokeSvgNumbers, TenthsAsShortDecimals) {
    // -5 checks that the sign survives when the whole part is 0. The last two are the ends of the
    // 32-bit range, the lowest written as a subtraction because 2147483648 does not fit an int.
    const struct {
        std::int32_t tenths;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "0.7"},
                 {70, "7"},
                 {123, "12.3"},
                 {-5, "-0.5"},
                 {-70, "-7"},
                 {-123, "-12.3"},
                 {327670, "32767"},
                 {2147483647, "214748364.7"},
                 {-2147483647 - 1, "-214748364.8"}};
    for (const auto& c : cases) {
        // The longest text, -214748364.8, takes 12 characters and the terminator.
        char buffer[16];
        formatTenths(c.tenths, buffer);
        EXPECT_STREQ(buffer, c.text) << c.tenths;
    }
}

// Every opacity comes back from its text, a quarter of a level clear of rounding
// the other way.
TEST(StrokeSvgNumbers, EveryOpacityReadsBackAsItself) {
    for (std::int32_t opacity = 1; opacity <= 255; ++opacity) {
        char buffer[16];
        formatOpacity(opacity, buffer);
        const double levels = std::strtod(buffer, nullptr) * 255;
        // Three decimals are off by at most 0.0005, or 0.13 of a level. Two could be off by 0.005,
        // which is 1.3 levels, and would fail.
        EXPECT_LT(std::abs(levels - opacity), 0.25) << opacity << ": " << buffer;
        // Room for a zero, the point and three decimals.
        EXPECT_LE(std::string(buffer).size(), 5u) << buffer;
    }
    const struct {
        std::int32_t opacity;
        const char* text;
    } cases[] = {{255, "1"}, {51, "0.2"}, {128, "0.502"}, {13, "0.051"}, {1, "0.004"}};
    for (const auto& c : cases) {
        char buffer[16];
        formatOpacity(c.opacity, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

// Points go in as start, control, end, the order in which Stroke is filled. Coordinates and width
// are in tenths of a pixel.
Stroke strokeOf(std::int32_t sx, std::int32_t sy, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                std::int32_t ey, std::int32_t width = 10, std::int32_t opacity = 255,
                PackedColor color = 0) {
    return Stroke{sx, sy, cx, cy, ex, ey, width, opacity, color};
}

TEST(StrokeSvgPath, RelativeOnlyWhenStrictlyShorter) {
    // Relative coordinates count from the start point, for the control and the end alike: 1250 -
    // 1234 = 16 gives 1.6. In the second case the absolute numbers land on whole pixels, and "125
    // 58 130 61" at 13 characters beats "1.6 1.3 6.6 4.3" at 15. On a tie the absolute form stays.
    const struct {
        Stroke stroke;
        const char* path;
    } cases[] = {
        {strokeOf(1234, 567, 1250, 581, 1301, 611), "M123.4 56.7 q1.6 1.4 6.7 4.4"},
        {strokeOf(1234, 567, 1250, 580, 1300, 610), "M123.4 56.7 Q125 58 130 61"},
        {strokeOf(5, 5, 15, 25, 35, 45), "M0.5 0.5 q1 2 3 4"},
        {strokeOf(5, 5, 15, 25, 30, 40), "M0.5 0.5 Q1.5 2.5 3 4"},  // equal length
        {strokeOf(0, 0, -5, -5, 10, 0), "M0 0 Q-0.5 -0.5 1 0"},
        {strokeOf(100, 100, 100, 100, 100, 100), "M10 10 q0 0 0 0"},
    };
    for (const auto& c : cases) {
        char buffer[96];
        formatStrokePath(c.stroke, buffer);
        EXPECT_STREQ(buffer, c.path);
    }
}

TEST(StrokeSvgDocument, OneGroupWithTheCommonWidthAndOpacity) {
    // Width 30 and opacity 128 each occur twice in three, so the group states them and only the
    // odd stroke out overrides them. The last must say opacity 1 outright, or it would inherit
    // 0.502.
    const std::vector<Stroke> strokes = {
        strokeOf(5, 5, 15, 25, 35, 45, 30, 128, packColor(0x0A, 0, 0)),
        strokeOf(0, 0, 10, 0, 20, 0, 10, 128, packColor(0, 0x0B, 0)),
        strokeOf(0, 0, 10, 0, 20, 0, 30, 255, packColor(0, 0, 0x0C)),
    };
    // A width of 10 tenths is expected as 1.001, while 30 is plain 3. Without a palette there is
    // no Inkscape namespace, and each path names its colour.
    EXPECT_EQ(encodeStrokeSvg(strokes, packColor(1, 2, 3), 7, 5),
              "<svg width=\"7\" height=\"5\" xmlns=\"http://www.w3.org/2000/svg\">"
              "<rect width=\"7\" height=\"5\" fill=\"#010203\"/>"
              "<g fill=\"none\" stroke-width=\"3\" stroke-opacity=\"0.502\">"
              "<path d=\"M0.5 0.5 q1 2 3 4\" stroke=\"#0A0000\"/>"
              "<path d=\"M0 0 Q1 0 2 0\" stroke=\"#000B00\" stroke-width=\"1.001\"/>"
              "<path d=\"M0 0 Q1 0 2 0\" stroke=\"#00000C\" stroke-opacity=\"1\"/>"
              "</g></svg>");
    // With no strokes the group is still written, with a width but no opacity.
    EXPECT_EQ(encodeStrokeSvg({}, 0, 2, 2),
              "<svg width=\"2\" height=\"2\" xmlns=\"http://www.w3.org/2000/svg\">"
              "<rect width=\"2\" height=\"2\" fill=\"#000000\"/>"
              "<g fill=\"none\" stroke-width=\"1.001\"></g></svg>");
}

// Layers in the palette's order, each with its strokes in drawing order; colours
// without strokes get none, and a colour the palette lacks still gets one.
TEST(StrokeSvgDocument, APaletteGivesOneInkscapeLayerPerColour) {
    const PackedColor red = packColor(0xC0, 0x39, 0x2B);
    const PackedColor blue = packColor(0x2E, 0x86, 0xC1);
    const PackedColor black = 0;
    const PackedColor stray = packColor(1, 1, 1);
    // Blue is drawn first but red leads in the palette, so the red layer must come first. The blue
    // strokes also differ in width and opacity, to show overrides inside a layer.
    const std::vector<Stroke> strokes = {
        strokeOf(0, 0, 10, 0, 20, 0, 10, 255, blue),  strokeOf(0, 0, 10, 0, 30, 0, 10, 255, red),
        strokeOf(0, 0, 10, 0, 40, 0, 20, 255, blue),  strokeOf(0, 0, 10, 0, 50, 0, 10, 51, blue),
        strokeOf(0, 0, 10, 0, 60, 0, 10, 255, stray),
    };
    const std::vector<PackedColor> palette = {black, red, blue};
    // The colour sits on the layer, so paths carry none. Full opacity is SVG's default and is left
    // off the layers; only the stroke at 51 states its 0.2. The stray colour's layer follows those
    // of the palette.
    EXPECT_EQ(encodeStrokeSvg(strokes, packColor(0xFF, 0xFF, 0xFF), 8, 8, palette),
              "<svg width=\"8\" height=\"8\" xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\">"
              "<rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/>"
              "<g fill=\"none\" stroke=\"#C0392B\" inkscape:groupmode=\"layer\" "
              "inkscape:label=\"#C0392B\" stroke-width=\"1.001\">"
              "<path d=\"M0 0 Q1 0 3 0\"/></g>"
              "<g fill=\"none\" stroke=\"#2E86C1\" inkscape:groupmode=\"layer\" "
              "inkscape:label=\"#2E86C1\" stroke-width=\"1.001\">"
              "<path d=\"M0 0 Q1 0 2 0\"/>"
              "<path d=\"M0 0 Q1 0 4 0\" stroke-width=\"2\"/>"
              "<path d=\"M0 0 Q1 0 5 0\" stroke-opacity=\"0.2\"/></g>"
              "<g fill=\"none\" stroke=\"#010101\" inkscape:groupmode=\"layer\" "
              "inkscape:label=\"#010101\" stroke-width=\"1.001\">"
              "<path d=\"M0 0 Q1 0 6 0\"/></g>"
              "</svg>");
}

}  // namespace
}  // namespace strandel
