#include "bench/example_pictures.h"

#include <cstdio>
#include <cstdlib>

#include "files/bitmap.h"

namespace {

BenchPicture readExample() {
    std::FILE* stream = std::fopen(STRANDEL_EXAMPLE, "rb");
    if (stream == nullptr) {
        return {};
    }
    const Image image = readBitmap24(stream, {INT32_MAX, INT32_MAX});
    if (image.pixels == nullptr) {
        return {};
    }
    BenchPicture picture{
        image.width, image.height,
        std::vector<PackedColor>(
            image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height)};
    std::free(image.pixels);
    return picture;
}

BenchPicture doubledPicture(const BenchPicture& source) {
    BenchPicture picture{2 * source.width, 2 * source.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                source.pixels[static_cast<std::size_t>(y / 2) * source.width + x / 2];
        }
    }
    return picture;
}

}  // namespace

const BenchPicture& examplePicture(bool doubled) {
    static const BenchPicture example = readExample();
    static const BenchPicture large = doubledPicture(example);
    return doubled ? large : example;
}
