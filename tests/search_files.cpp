/*
 * Builds the inputs that the search tests feed in and reads back strictly what the program writes.
 * Test pictures and random curves come from arithmetic generators, so equal arguments give equal
 * data. The parsers turn a bitmap, an SVG or progress text into plain values and return nothing at
 * the first departure from the expected form. parseSvg walks its text with one position that scan
 * and skip move forward after a match, so the pieces must be asked for in document order.
 * replayDrawing then turns a parsed drawing into pixels that can be compared with a decoded
 * bitmap.
 */
#include "tests/search_files.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "raster/draw_curve.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Reads `size` bytes as a little-endian number by starting at the last, most significant byte: 36
// 00 00 00 in hex gives 0x36, which is 54. The caller must have checked that `at` + `size` lies
// within `bytes`, and `size` may be 4 at most, or the high bytes are shifted out.
std::uint32_t readUint(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

// Reads `format` at `text` + `at`, moving `at` past it; false when it does not match
// up to its last directive. `format` must end with "%n".
template <typename... Fields>
bool scan(const std::string& text, std::size_t& at, const char* format, Fields*... fields) {
    // sscanf stores to `used` only when it reaches the final %n, so -1 survives a mismatch
    // anywhere before it, including one in literal text after the last field. The return value of
    // sscanf would not show that last kind.
    int used = -1;
    std::sscanf(text.c_str() + at, format, fields..., &used);
    if (used < 0) {
        return false;
    }
    at += static_cast<std::size_t>(used);
    return true;
}

// Leaves `at` alone on a mismatch. `at` must not exceed the text's length, since compare throws
// beyond it; this holds because `at` moves only over text that matched.
bool skip(const std::string& text, std::size_t& at, const char* literal) {
    if (text.compare(at, std::strlen(literal), literal) != 0) {
        return false;
    }
    at += std::strlen(literal);
    return true;
}

// The callers read at most six hex digits with %6X, so the red part left after the shift fits in a
// byte without a mask.
PackedColor fromHex(unsigned rgb) {
    return packColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                     static_cast<int>(rgb & 0xFF));
}

std::optional<Curve> parsePath(const std::string& text, std::size_t& at) {
    int numbers[6];
    char command = 0;
    unsigned stroke = 0;
    if (!scan(text, at, "<path d=\"M%d %d %c%d %d %d %d\" stroke=\"#%6X\"/>%n", &numbers[0],
              &numbers[1], &command, &numbers[2], &numbers[3], &numbers[4], &numbers[5], &stroke)) {
        return std::nullopt;
    }
    // The %c directive takes whatever letter stands there, so other path commands are refused
    // here.
    if (command != 'q' && command != 'Q') {
        return std::nullopt;
    }
    // The relative form gives the control and end points from the start point.
    const int offset[2] = {command == 'q' ? numbers[0] : 0, command == 'q' ? numbers[1] : 0};
    // Curve takes the end point before the control point, while the path text gives the control
    // point first, hence 4 and 5 before 2 and 3. For "M10 20 q1 2 3 4" the end is (13, 24) and the
    // control point (11, 22); with Q they stay (3, 4) and (1, 2).
    return Curve{numbers[0],
                 numbers[1],
                 numbers[4] + offset[0],
                 numbers[5] + offset[1],
                 numbers[2] + offset[0],
                 numbers[3] + offset[1],
                 fromHex(stroke)};
}

}  // namespace

Image patternedPicture(std::int32_t width, std::int32_t height, std::uint32_t salt) {
    Image picture{width, height, {}};
    std::uint32_t noise = 12345 + salt;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // A linear congruential step; the unsigned type makes the overflow wrap modulo 2^32,
            // so the same salt gives the same picture on each platform.
            noise = noise * 1103515245u + 12345u;
            const int jitter = static_cast<int>((noise >> 16) % 48);
            // Red rises with x, green with y, and the third channel changes along diagonals. The
            // jitter of 0 to 47 can push a channel past 255, where it wraps: at width 40 and x =
            // 39, 248 + 47 = 295 becomes 39.
            picture.pixels.push_back(packColor((x * 255 / width + jitter) % 256,
                                               (y * 255 / height + jitter / 2) % 256,
                                               ((x + y) * 97 + static_cast<int>(salt)) % 256));
        }
    }
    return picture;
}

void writeTarget(const std::string& path, const Image& picture) {
    writeFileBytes(path, bitmap24File(picture.width, picture.height, picture.pixels));
}

std::optional<Image> decodeBitmap32(const std::vector<unsigned char>& bytes) {
    // This length check has to come first, because the header reads below index up to byte 29
    // without checking.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(readUint(bytes, 18, 4));
    const auto height = static_cast<std::int32_t>(readUint(bytes, 22, 4));
    // Both sides must be known to be positive before they enter the size formula in the last
    // condition. A 2 x 3 picture must have 54 + 4 * 6 = 78 bytes; rows need no padding, as
    // four-byte pixels already end on a four-byte boundary.
    if (width <= 0 || height <= 0 || readUint(bytes, 2, 4) != bytes.size() ||
        readUint(bytes, 10, 4) != 54 || readUint(bytes, 14, 4) != 40 ||
        readUint(bytes, 26, 2) != 1 || readUint(bytes, 28, 2) != 32 ||
        bytes.size() != 54 + 4 * static_cast<std::size_t>(width) * height) {
        return std::nullopt;
    }
    Image picture{width, height,
                  std::vector<PackedColor>(static_cast<std::size_t>(width) * height)};
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = 54 + 4 * (static_cast<std::size_t>(row) * width + x);
            if (bytes[at + 3] != 0) {
                return std::nullopt;
            }
            // Rows are stored bottom-up, each pixel blue, green, red, zero.
            picture.pixels[static_cast<std::size_t>(height - 1 - row) * width + x] =
                packColor(bytes[at + 2], bytes[at + 1], bytes[at]);
        }
    }
    return picture;
}

std::optional<SvgDrawing> parseSvg(const std::string& text) {
    SvgDrawing drawing;
    std::size_t at = 0;
    int rectWidth = 0;
    int rectHeight = 0;
    unsigned fill = 0;
    // The conditions run left to right and stop at the first failure, so each piece is looked for
    // exactly where the one before it ended.
    if (!scan(text, at, "<svg width=\"%d\" height=\"%d\" xmlns=\"http://www.w3.org/2000/svg\">%n",
              &drawing.width, &drawing.height) ||
        !scan(text, at, "<rect width=\"%d\" height=\"%d\" fill=\"#%6X\"/>%n", &rectWidth,
              &rectHeight, &fill) ||
        rectWidth != drawing.width || rectHeight != drawing.height ||
        !skip(text, at, "<g fill=\"none\" stroke-width=\"1\">")) {
        return std::nullopt;
    }
    drawing.background = fromHex(fill);
    // No path at all is accepted and leaves `curves` empty. The loop ends at the first text that
    // is not a path, which must then be the closing tags.
    while (text.compare(at, 5, "<path") == 0) {
        const std::optional<Curve> curve = parsePath(text, at);
        if (!curve.has_value()) {
            return std::nullopt;
        }
        drawing.curves.push_back(*curve);
    }
    // Comparing `at` with the size refuses anything after the closing tags, even a newline.
    if (!skip(text, at, "</g></svg>") || at != text.size()) {
        return std::nullopt;
    }
    return drawing;
}

Image replayDrawing(const SvgDrawing& drawing) {
    Image picture{drawing.width, drawing.height,
                  std::vector<PackedColor>(static_cast<std::size_t>(drawing.width) * drawing.height,
                                           drawing.background)};
    for (const Curve& c : drawing.curves) {
        drawCurve(picture.pixels.data(), picture.width, picture.height, c);
    }
    return picture;
}

std::optional<std::vector<ProgressLine>> parseProgress(const std::string& out) {
    std::vector<ProgressLine> lines;
    std::istringstream stream(out);
    std::string text;
    while (std::getline(stream, text)) {
        ProgressLine line;
        unsigned iteration = 0;
        if (std::sscanf(text.c_str(), "%X Distance: %lf (%d)", &iteration, &line.distance,
                        &line.canvas) != 3) {
            return std::nullopt;
        }
        line.iteration = static_cast<std::int32_t>(iteration);
        // Printing the values back must give the very same line.
        char again[128];
        // sscanf is lenient about padding, spacing and trailing text; this comparison is not. "1
        // Distance: 2.5 (3)" scans well but prints back as "0001 Distance: 2.500000 (3)" and is
        // refused.
        std::snprintf(again, sizeof again, "%04X Distance: %f (%d)", iteration, line.distance,
                      line.canvas);
        if (text != again) {
            return std::nullopt;
        }
        lines.push_back(line);
    }
    // getline also returns a last line that lacks its newline, so a cut-off end has to be caught
    // here. Empty output passes and gives an empty list.
    if (!out.empty() && out.back() != '\n') {
        return std::nullopt;
    }
    return lines;
}

Curve wanderingCurve(Generator& generator, std::int32_t width, std::int32_t height,
                     std::int32_t margin) {
    // With a non-negative draw the result runs from -margin to size + margin - 1: size 10 and
    // margin 3 give 16 values, -3 to 12. `size` + 2 * `margin` must not be 0.
    const auto coordinate = [&](std::int32_t size) {
        return nextDraw(generator) % (size + 2 * margin) - margin;
    };
    Curve curve;
    // One draw per statement fixes which draw goes to which coordinate; reordering these lines
    // changes the curves that a given seed yields.
    curve.startX = coordinate(width);
    curve.startY = coordinate(height);
    curve.endX = coordinate(width);
    curve.endY = coordinate(height);
    curve.ctrlX = coordinate(width);
    curve.ctrlY = coordinate(height);
    curve.color = packColor(nextDraw(generator) & 0xFF, nextDraw(generator) & 0xFF, 0x40);
    return curve;
}

}  // namespace strandel
