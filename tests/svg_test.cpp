/*
 * Checks the SVG text for curves with whole-pixel coordinates and a fixed stroke width of 1.
 * formatPathData is tested alone on single curves, then encodeSvg on whole documents through
 * svgText. Except for the colour test, which searches for fragments, results are compared as
 * complete strings.
 */
#include <gtest/gtest.h>

#include "files/svg.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Takes the control point before the end, as path data does, while Curve stores it after the end.
// The swap happens here.
Curve curveThrough(int sx, int sy, int cx, int cy, int ex, int ey, PackedColor color = 0) {
    return Curve{sx, sy, ex, ey, cx, cy, color};
}

struct PathCase {
    Curve curve;
    const char* expected;
};

TEST(PathData, RelativeOnlyWhenStrictlyShorter) {
    // The first curve is shorter as offsets: 12 - 10 = 2, 11 - 10 = 1. From 0 0 both forms are the
    // same length, so absolute wins, and going back to 0 0 would only add minus signs.
    const PathCase cases[] = {
        {curveThrough(10, 10, 12, 11, 15, 14), "M10 10 q2 1 5 4"},
        {curveThrough(0, 0, 5, 6, 7, 8), "M0 0 Q5 6 7 8"},  // equal length
        {curveThrough(5, 5, 0, 0, 0, 0), "M5 5 Q0 0 0 0"},
        {curveThrough(0, 0, 32767, 32767, 32767, 32767), "M0 0 Q32767 32767 32767 32767"},
        {curveThrough(32767, 32767, 0, 0, 0, 0), "M32767 32767 Q0 0 0 0"},
    };
    for (const PathCase& c : cases) {
        char buffer[64];
        formatPathData(c.curve, buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
}

std::string svgText(const std::vector<Curve>& curves, PackedColor background, int width,
                    int height) {
    return encodeSvg(curves.data(), static_cast<std::int32_t>(curves.size()), background, width,
                     height);
}

TEST(EncodeSvg, DocumentWithoutCurves) {
    EXPECT_EQ(svgText({}, packColor(0x3A, 0x2B, 0x1C), 70, 46),
              "<svg width=\"70\" height=\"46\" xmlns=\"http://www.w3.org/2000/svg\">"
              "<rect width=\"70\" height=\"46\" fill=\"#3A2B1C\"/>"
              "<g fill=\"none\" stroke-width=\"1\"></g></svg>");
}

TEST(EncodeSvg, OnePathPerCurveInOrderWithItsColour) {
    // The second curve would lie first if sorted by position, so the expected text also fixes the
    // input order.
    const std::vector<Curve> curves = {
        curveThrough(10, 10, 12, 11, 15, 14, packColor(0x0A, 0, 0)),
        curveThrough(5, 5, 0, 0, 0, 0, packColor(0, 0, 0x0A)),
    };
    EXPECT_EQ(svgText(curves, 0, 2, 3),
              "<svg width=\"2\" height=\"3\" xmlns=\"http://www.w3.org/2000/svg\">"
              "<rect width=\"2\" height=\"3\" fill=\"#000000\"/>"
              "<g fill=\"none\" stroke-width=\"1\">"
              "<path d=\"M10 10 q2 1 5 4\" stroke=\"#0A0000\"/>"
              "<path d=\"M5 5 Q0 0 0 0\" stroke=\"#00000A\"/>"
              "</g></svg>");
}

TEST(EncodeSvg, TopByteOfColourIsDropped) {
    // Red is the lowest byte, so 0xFF3A2B1C reads as #1C2B3A once the top FF is gone. The
    // background goes through the same check.
    const std::vector<Curve> curves = {curveThrough(0, 0, 1, 1, 2, 2, 0xFF3A2B1Cu)};
    const std::string text = svgText(curves, 0xFF000001u, 4, 4);
    EXPECT_NE(text.find("fill=\"#010000\""), std::string::npos);
    EXPECT_NE(text.find("stroke=\"#1C2B3A\""), std::string::npos);
}

}  // namespace

}  // namespace strandel
