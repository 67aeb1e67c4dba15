/*
 * Writes curves as a one-line SVG document through a buffered sink. putSvg formats each element
 * into a small local array and hands it to the buffer, taking path data from formatPathData and
 * colours from svgHexColor. encodeSvg runs the same code with a string as the sink.
 */
#include "files/svg.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace strandel {

namespace {

constexpr std::size_t kPathBufferSize = 64;

}  // namespace

// Red moves from the lowest byte to the highest, as SVG digits want it: packed 0x0000FF, pure red,
// gives 0xFF0000.
unsigned svgHexColor(PackedColor color) {
    return static_cast<unsigned>(colorRed(color) * 65536 + colorGreen(color) * 256 +
                                 colorBlue(color));
}

void formatPathData(const Curve& curve, char* buffer) {
    char absolute[kPathBufferSize];
    char relative[kPathBufferSize];
    const int absoluteLength =
        std::snprintf(absolute, sizeof absolute, "M%d %d Q%d %d %d %d", curve.startX, curve.startY,
                      curve.ctrlX, curve.ctrlY, curve.endX, curve.endY);
    // Both offsets count from the start point, not from the control point. Start 100 100, control
    // 110 105, end 120 100 gives "M100 100 q10 5 20 0", 19 characters against 25 in the absolute
    // form.
    const int relativeLength =
        std::snprintf(relative, sizeof relative, "M%d %d q%d %d %d %d", curve.startX, curve.startY,
                      curve.ctrlX - curve.startX, curve.ctrlY - curve.startY,
                      curve.endX - curve.startX, curve.endY - curve.startY);
    std::memcpy(buffer, relativeLength < absoluteLength ? relative : absolute, kPathBufferSize);
}

int putSvg(const ByteSink& sink, const Curve* curves, std::int32_t count, PackedColor background,
           std::int32_t width, std::int32_t height) {
    SinkBuffer out(sink);
    char piece[160];
    const auto putPiece = [&](int length) {
        return out.put(piece, static_cast<std::size_t>(length));
    };
    putPiece(std::snprintf(piece, sizeof piece,
                           "<svg width=\"%d\" height=\"%d\" xmlns=\"http://www.w3.org/2000/svg\">",
                           width, height));
    putPiece(std::snprintf(piece, sizeof piece, "<rect width=\"%d\" height=\"%d\" fill=\"#%06X\"/>",
                           width, height, svgHexColor(background)));
    putPiece(std::snprintf(piece, sizeof piece, "<g fill=\"none\" stroke-width=\"1\">"));
    char pathData[kPathBufferSize];
    for (std::int32_t i = 0; i < count; ++i) {
        formatPathData(curves[i], pathData);
        // Stops at the first refused path, so the remaining curves are not formatted for nothing.
        if (putPiece(std::snprintf(piece, sizeof piece, "<path d=\"%s\" stroke=\"#%06X\"/>",
                                   pathData, svgHexColor(curves[i].color))) != 0) {
            break;
        }
    }
    putPiece(std::snprintf(piece, sizeof piece, "</g></svg>"));
    return out.flush();
}

std::string encodeSvg(const Curve* curves, std::int32_t count, PackedColor background,
                      std::int32_t width, std::int32_t height) {
    std::string document;
    if (putSvg(appendingTo(document), curves, count, background, width, height) != 0) {
        // A partly built document is never returned.
        throw std::bad_alloc();
    }
    return document;
}

}  // namespace strandel
