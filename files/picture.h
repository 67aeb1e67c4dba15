#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "files/byte_source.h"
#include "raster/scale_down.h"
#include "strandel/pixels.h"

namespace strandel {

// Why a file gave no picture. The front end turns each into a sentence and, where
// there is one, what to do about it.
enum class PictureProblem {
    none,
    empty,                // no bytes at all
    unknownFormat,        // neither BMP, PNG nor JPEG
    bitmap32Bit,          // a BMP with 32 bits per pixel, usually from a picture with transparency
    bitmap16Bit,          // a BMP with 16 bits per pixel
    bitmapPalette,        // a BMP with 1, 4 or 8 bits per pixel and a palette
    bitmapCompressed,     // a run-length or otherwise compressed BMP
    bitmapOtherDepth,     // a BMP with a bits-per-pixel value no encoder writes
    bitmapTopDown,        // a BMP that stores its rows top row first
    noPixels,             // a width or height of 0 or less
    damaged,              // data that contradicts its format
    endsEarly,            // data cut short
    unsupportedJpegCmyk,  // a JPEG in the printers' CMYK colours
    tooLarge,             // more pixels, or a longer side, than the limits allow
};

// Declared sizes above these are refused before anything is allocated for them.
struct PictureLimits {
    std::int64_t maxPixelCount = 0;
    std::int32_t maxSide = 0;
    // Above 0: the pixels that may be allocated for the picture as it is decoded,
    // which a decoder that reads at a reduced scale has fewer of than it declares;
    // 0: maxPixelCount.
    std::int64_t maxDecodedPixels = 0;
    // Above 0: the longer side the picture is shrunk to once decoded, so that a
    // decoder may read it at a reduced scale that keeps it at least that long,
    // and the most pixels it may have once shrunk.
    std::int32_t shrinkToSide = 0;
    std::int64_t maxShrunkPixels = 0;
};

// Whether a picture declaring `width` x `height` pixels, of which `decodedPixels`
// are to be allocated, passes a limit.
inline bool exceedsLimits(std::int64_t width, std::int64_t height, std::int64_t decodedPixels,
                          const PictureLimits& limits) {
    const std::int64_t decodedLimit =
        limits.maxDecodedPixels > 0 ? limits.maxDecodedPixels : limits.maxPixelCount;
    if (width > limits.maxSide || height > limits.maxSide ||
        width * height > limits.maxPixelCount || decodedPixels > decodedLimit) {
        return true;
    }
    std::int32_t shrunkWidth = 0;
    std::int32_t shrunkHeight = 0;
    if (limits.shrinkToSide > 0) {
        shrunkSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                   limits.shrinkToSide, shrunkWidth, shrunkHeight);
    }
    return limits.shrinkToSide > 0 &&
           std::int64_t{shrunkWidth} * shrunkHeight > limits.maxShrunkPixels;
}

// A decoded picture, or the problem and, for damaged data, the decoder's own words.
// A picture refused as too large keeps its declared width and height in `image`.
struct DecodedPicture {
    Image image;
    PictureProblem problem = PictureProblem::none;
    std::string detail;
    // The whole pixel rows a BMP file holds, fewer than its height when its data
    // ends early (the rows after them repeat the last one read).
    std::int32_t storedRows = 0;
    // Above 0 when the picture was read at a reduced scale: its size at full
    // scale, upright.
    std::int32_t fullWidth = 0;
    std::int32_t fullHeight = 0;
};

// Gives `image` width x height pixels, all 0; false, leaving it as it was, when
// the memory cannot be had.
inline bool allocatePixels(Image& image, std::int32_t width, std::int32_t height) {
    try {
        image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

enum class PictureFormat { bmp, png, jpeg };

// Recognises a PNG or a JPEG by its first bytes; everything else goes to the BMP
// reader, which does not look at the signature.
PictureFormat pictureFormatOf(const unsigned char* bytes, std::size_t size);

// Decodes a file whatever its name, a 24-bit BMP, a PNG or a JPEG, told apart by
// its first bytes; each decoder reads no further than its picture needs.
DecodedPicture decodePicture(ByteSource& source, const PictureLimits& limits);

// decodePicture on a whole file's bytes.
DecodedPicture decodePicture(const unsigned char* bytes, std::size_t size,
                             const PictureLimits& limits);

}  // namespace strandel
