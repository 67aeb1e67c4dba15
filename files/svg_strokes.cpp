#include "files/svg_strokes.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "files/svg.h"

namespace strandel {

namespace {

constexpr std::size_t kPathBufferSize = 96;

// The value most of the strokes have, the smallest of equally common ones.
template <typename Value>
std::int32_t mostCommon(const std::vector<const Stroke*>& strokes, Value value,
                        std::int32_t fallback) {
    std::map<std::int32_t, std::int32_t> counts;
    for (const Stroke* stroke : strokes) {
        ++counts[value(*stroke)];
    }
    std::int32_t best = fallback;
    std::int32_t bestCount = 0;
    for (const auto& [candidate, count] : counts) {
        if (count > bestCount) {
            best = candidate;
            bestCount = count;
        }
    }
    return best;
}

struct Group {
    PackedColor color = 0;
    bool layer = false;
    std::vector<const Stroke*> strokes;
};

void appendGroup(std::string& document, const Group& group) {
    const Stroke plain;
    const std::int32_t width = mostCommon(
        group.strokes, [](const Stroke& s) { return s.width; }, plain.width);
    const std::int32_t opacity = mostCommon(
        group.strokes, [](const Stroke& s) { return s.opacity; }, plain.opacity);
    char widthText[16];
    char opacityText[16];
    char piece[256];
    formatStrokeWidth(width, widthText);
    formatOpacity(opacity, opacityText);
    document += "<g fill=\"none\"";
    if (group.layer) {
        std::snprintf(piece, sizeof piece,
                      " stroke=\"#%06X\" inkscape:groupmode=\"layer\" inkscape:label=\"#%06X\"",
                      svgHexColor(group.color), svgHexColor(group.color));
        document += piece;
    }
    std::snprintf(piece, sizeof piece, " stroke-width=\"%s\"", widthText);
    document += piece;
    if (opacity != 255) {
        std::snprintf(piece, sizeof piece, " stroke-opacity=\"%s\"", opacityText);
        document += piece;
    }
    document += ">";
    char pathData[kPathBufferSize];
    for (const Stroke* stroke : group.strokes) {
        formatStrokePath(*stroke, pathData);
        document += "<path d=\"";
        document += pathData;
        document += "\"";
        if (!group.layer) {
            std::snprintf(piece, sizeof piece, " stroke=\"#%06X\"", svgHexColor(stroke->color));
            document += piece;
        }
        if (stroke->width != width) {
            formatStrokeWidth(stroke->width, widthText);
            std::snprintf(piece, sizeof piece, " stroke-width=\"%s\"", widthText);
            document += piece;
        }
        if (stroke->opacity != opacity) {
            formatOpacity(stroke->opacity, opacityText);
            std::snprintf(piece, sizeof piece, " stroke-opacity=\"%s\"", opacityText);
            document += piece;
        }
        document += "/>";
    }
    document += "</g>";
}

// The strokes of each palette colour in drawing order, the colours in the
// palette's order, then any colour the palette lacks in the order it first comes.
// A renderer draws the layers one after another, so this is the picture drawn
// colour by colour. Translucent or partly covering strokes blend differently, and
// opaque ones hide each other differently, where strokes of different colours
// overlap: 1000 opaque one-pixel strokes of three colours on 256 x 256 pixels
// differ in 4.5 % of the pixels (29.8 dB) between the two orders. So a picture
// with a palette is drawn layer by layer, a stroke under every stroke of a later
// layer, for its SVG to be its bitmap.
std::vector<Group> layersOf(std::span<const Stroke> strokes, std::span<const PackedColor> palette) {
    std::vector<Group> layers;
    std::map<PackedColor, std::size_t> layerOfColor;
    const auto layerFor = [&](PackedColor color) -> Group& {
        const auto [place, added] = layerOfColor.try_emplace(color, layers.size());
        if (added) {
            layers.push_back({color, true, {}});
        }
        return layers[place->second];
    };
    for (const PackedColor color : palette) {
        layerFor(color);
    }
    for (const Stroke& stroke : strokes) {
        layerFor(stroke.color).strokes.push_back(&stroke);
    }
    std::erase_if(layers, [](const Group& layer) { return layer.strokes.empty(); });
    return layers;
}

}  // namespace

void formatTenths(std::int32_t tenths, char* buffer) {
    const std::int64_t magnitude = tenths < 0 ? -static_cast<std::int64_t>(tenths) : tenths;
    const char* sign = tenths < 0 ? "-" : "";
    if (magnitude % 10 == 0) {
        std::snprintf(buffer, 16, "%s%lld", sign, static_cast<long long>(magnitude / 10));
    } else {
        std::snprintf(buffer, 16, "%s%lld.%d", sign, static_cast<long long>(magnitude / 10),
                      static_cast<int>(magnitude % 10));
    }
}

void formatStrokeWidth(std::int32_t tenths, char* buffer) {
    if (tenths == kMinStrokeWidth) {
        std::strcpy(buffer, "1.001");
        return;
    }
    formatTenths(tenths, buffer);
}

void formatOpacity(std::int32_t opacity, char* buffer) {
    if (opacity >= 255) {
        std::strcpy(buffer, "1");
        return;
    }
    // Thousandths d with |d / 1000 * 255 - opacity| < 1/4, with the fewest places:
    // clear of the halfway points where renderers' rounding could go either way.
    for (const int step : {100, 10, 1}) {
        const std::int32_t nearest = (opacity * 1000 + 127) / 255 / step * step;
        for (const std::int32_t thousandths : {nearest, nearest + step}) {
            const std::int32_t off = thousandths * 255 - opacity * 1000;
            if (off * 4 < 1000 && off * 4 > -1000) {
                if (thousandths % 100 == 0) {
                    std::snprintf(buffer, 16, "0.%d", thousandths / 100);
                } else if (thousandths % 10 == 0) {
                    std::snprintf(buffer, 16, "0.%02d", thousandths / 10);
                } else {
                    std::snprintf(buffer, 16, "0.%03d", thousandths);
                }
                return;
            }
        }
    }
}

void formatStrokePath(const Stroke& stroke, char* buffer) {
    char numbers[6][16];
    const std::int32_t absolute[6] = {stroke.startX,   stroke.startY, stroke.controlX,
                                      stroke.controlY, stroke.endX,   stroke.endY};
    for (int i = 0; i < 6; ++i) {
        formatTenths(absolute[i], numbers[i]);
    }
    char absoluteForm[kPathBufferSize];
    const int absoluteLength =
        std::snprintf(absoluteForm, sizeof absoluteForm, "M%s %s Q%s %s %s %s", numbers[0],
                      numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
    for (int i = 2; i < 6; ++i) {
        formatTenths(absolute[i] - absolute[i % 2], numbers[i]);
    }
    char relativeForm[kPathBufferSize];
    const int relativeLength =
        std::snprintf(relativeForm, sizeof relativeForm, "M%s %s q%s %s %s %s", numbers[0],
                      numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
    std::memcpy(buffer, relativeLength < absoluteLength ? relativeForm : absoluteForm,
                kPathBufferSize);
}

std::string encodeStrokeSvg(std::span<const Stroke> strokes, PackedColor background,
                            std::int32_t width, std::int32_t height,
                            std::span<const PackedColor> palette) {
    char piece[256];
    std::string document;
    std::snprintf(
        piece, sizeof piece,
        "<svg width=\"%d\" height=\"%d\" xmlns=\"http://www.w3.org/2000/svg\"%s>", width, height,
        palette.empty() ? "" : " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"");
    document += piece;
    std::snprintf(piece, sizeof piece, "<rect width=\"%d\" height=\"%d\" fill=\"#%06X\"/>", width,
                  height, svgHexColor(background));
    document += piece;
    if (palette.empty()) {
        Group all;
        for (const Stroke& stroke : strokes) {
            all.strokes.push_back(&stroke);
        }
        appendGroup(document, all);
    } else {
        for (const Group& layer : layersOf(strokes, palette)) {
            appendGroup(document, layer);
        }
    }
    document += "</svg>";
    return document;
}

}  // namespace strandel
