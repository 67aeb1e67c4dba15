// Prints the distance of a picture the program wrote (a 32-bit "out.bmp") to its
// target (a 24-bit BMP), formatted like the progress lines' distance.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/bitmap.h"
#include "raster/canvas_distance.h"

namespace strandel {

namespace {

// Fills `pixels` from the file at `path`, reading a 54-byte header and then 4 bytes for each
// pixel. The caller's `width` and `height` decide how many bytes are wanted, so a file with fewer
// fails; `pixels` is left untouched on every failure.
bool readBitmap32(const char* path, std::int32_t width, std::int32_t height,
                  std::vector<PackedColor>& pixels) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    unsigned char header[54];
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    std::vector<unsigned char> bytes(4 * pixelCount);
    const bool complete = std::fread(header, 1, 54, stream) == 54 &&
                          std::fread(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    std::fclose(stream);
    // Byte 28 is the low byte of a BMP header's bits-per-pixel field, so a 24-bit file is turned
    // down here.
    if (!complete || header[28] != 32) {
        return false;
    }
    pixels.resize(pixelCount);
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned char* bgra = &bytes[4 * (static_cast<std::size_t>(r) * width + x)];
            // The file's first row is the bottom of the picture: with a height of 3, file row 0
            // lands in row 2. The fourth byte of each pixel is dropped.
            pixels[static_cast<std::size_t>(height - 1 - r) * width + x] =
                packColor(bgra[2], bgra[1], bgra[0]);
        }
    }
    return true;
}

}  // namespace

}  // namespace strandel

int main(int argc, char** argv) {
    using namespace strandel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target 24-bit bmp> <out.bmp>\n", argv[0]);
        return 2;
    }
    std::FILE* stream = std::fopen(argv[1], "rb");
    const Image target = stream != nullptr ? readBitmap24(stream, {INT32_MAX, INT32_MAX}) : Image{};
    std::vector<PackedColor> picture;
    // The target has to be read first, since its size tells how to read the other picture.
    if (target.pixels.empty() || !readBitmap32(argv[2], target.width, target.height, picture)) {
        std::fprintf(stderr, "cannot read the two pictures\n");
        return 1;
    }
    std::printf("%f\n", canvasDistance(target.pixels.data(), picture.data(), target.width,
                                       target.height, 1e32));
    return 0;
}
