// The SVG of strokes as a real renderer draws it against the bitmap drawn by the
// stroke model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/picture.h"
#include "files/svg_strokes.h"
#include "raster/stroke.h"
#include "tests/test_support.h"

namespace strandel {
namespace {

bool haveRsvgConvert() {
#if defined(_WIN32)
    return false;
#else
    return std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
#endif
}

struct Scene {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    int strokes;
    std::int32_t minWidth;  // tenths of a pixel
    std::int32_t maxWidth;
    std::int32_t minOpacity;
    std::int32_t maxOpacity;
    // The least PSNR of the rendering against the bitmap. rsvg-convert samples an
    // edge at 15 heights in a pixel, so a hairline's edge pixels may be a 30th off.
    double leastPsnr;
};

// Strokes in random colours, partly off the picture, at least twice as long as
// they are wide and bent at most a quarter of their length off their chord. (Where
// a stroke is much wider than it is long and bent tighter than half its width, the
// renderers' own outlines part ways; rsvg-convert's leaves out much of the inner
// side.)
std::vector<Stroke> sceneStrokes(const Scene& scene, std::uint32_t seed) {
    std::uint32_t state = seed;
    const auto draw = [&](std::int32_t low, std::int32_t high) {
        state = state * 1103515245u + 12345u;
        return low +
               static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(high - low + 1));
    };
    std::vector<Stroke> strokes;
    for (int i = 0; i < scene.strokes; ++i) {
        Stroke s;
        s.width = draw(scene.minWidth, scene.maxWidth);
        s.opacity = draw(scene.minOpacity, scene.maxOpacity);
        s.color = packColor(draw(0, 255), draw(0, 255), draw(0, 255));
        const std::int32_t reach = std::max(2 * s.width, 60) + draw(0, 60);
        s.startX = draw(-30, scene.width * 10 + 30);
        s.startY = draw(-30, scene.height * 10 + 30);
        s.endX = s.startX + draw(-reach, reach);
        s.endY = s.startY + (draw(0, 1) * 2 - 1) * reach;
        s.controlX = (s.startX + s.endX) / 2 + draw(-reach / 4, reach / 4);
        s.controlY = (s.startY + s.endY) / 2 + draw(-reach / 4, reach / 4);
        strokes.push_back(s);
    }
    return strokes;
}

double psnr(const std::vector<PackedColor>& a, const PackedColor* b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (const int shift : {0, 8, 16}) {
            const double d = static_cast<double>((a[i] >> shift) & 0xFF) - ((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    }
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * 3 * a.size() / squares);
}

TEST(SvgRendering, RsvgConvertDrawsWhatTheBitmapShows) {
    if (!haveRsvgConvert()) {
        GTEST_SKIP() << "rsvg-convert is not installed (Debian's librsvg2-bin)";
    }
    const Scene scenes[] = {
        {"hundreds of opaque hairlines", 48, 32, 300, 10, 10, 255, 255, 39},
        {"a thousand translucent hairlines", 40, 40, 1000, 10, 10, 13, 128, 43},
        {"widths 1 to 32, opacities 0.05 to 1", 64, 48, 200, 10, 320, 13, 255, 49},
        {"wide and faint", 33, 17, 400, 30, 120, 13, 40, 47},
    };
    const PackedColor background = packColor(90, 120, 150);
    ScopedTempDir folder;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<Stroke> strokes = sceneStrokes(scene, 7);
        std::vector<PackedColor> bitmap(static_cast<std::size_t>(scene.width) * scene.height,
                                        background);
        StrokeScratch scratch;
        for (const Stroke& stroke : strokes) {
            drawStroke(bitmap.data(), scene.width, scene.height, stroke, scratch);
        }
        const std::string svg = encodeStrokeSvg(strokes, background, scene.width, scene.height);
        writeFileBytes("strokes.svg", std::vector<unsigned char>(svg.begin(), svg.end()));
        ASSERT_EQ(std::system("rsvg-convert -o rendered.png strokes.svg"), 0);
        const std::vector<unsigned char> png = readFileBytes("rendered.png");
        const DecodedPicture rendered =
            decodePicture(png.data(), png.size(), {INT32_MAX, INT32_MAX});
        ASSERT_EQ(rendered.problem, PictureProblem::none);
        ASSERT_EQ(rendered.image.width, scene.width);
        ASSERT_EQ(rendered.image.height, scene.height);
        EXPECT_GE(psnr(bitmap, rendered.image.pixels.data()), scene.leastPsnr);
    }
}

}  // namespace
}  // namespace strandel
