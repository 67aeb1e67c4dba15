/*
 * Loads the example bitmap on first use and hands out references to it or to enlarged copies, each
 * made once per scale. Requests by side length are turned into a scale and go through the same
 * store. The pictures are function-local statics, so the references stay good until the program
 * exits.
 */
#include "bench/example_pictures.h"

#include <cstdio>
#include <map>

#include "files/bitmap.h"

namespace strandel {

namespace {

Image readExample() {
    std::FILE* stream = std::fopen(STRANDEL_EXAMPLE, "rb");
    if (stream == nullptr) {
        return {};
    }
    Image image = readBitmap24(stream, {INT32_MAX, INT32_MAX});
    return {image.width, image.height, std::move(image.pixels)};
}

// Integer division picks the source pixel: at scale 3, columns 6 to 8 all read source column 2.
Image enlargedPicture(const Image& source, std::int32_t scale) {
    Image picture{scale * source.width, scale * source.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                source.pixels[static_cast<std::size_t>(y / scale) * source.width + x / scale];
        }
    }
    return picture;
}

}  // namespace

const Image& examplePicture(std::int32_t scale) {
    static const Image example = readExample();
    // Adding to a std::map doesn't move its existing elements, so references returned earlier
    // survive later enlargements.
    static std::map<std::int32_t, Image> enlarged;
    if (scale == 1 || example.pixels.empty()) {
        return example;
    }
    auto found = enlarged.find(scale);
    if (found == enlarged.end()) {
        found = enlarged.emplace(scale, enlargedPicture(example, scale)).first;
    }
    return found->second;
}

const Image& exampleOfSide(std::int32_t side) {
    static const Image none;
    const std::int32_t width = examplePicture(1).width;
    // The zero test must come first, because a remainder by zero is undefined.
    if (width == 0 || side % width != 0) {
        return none;
    }
    return examplePicture(side / width);
}

}  // namespace strandel
