#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "files/byte_source.h"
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
};

// A decoded picture, or the problem and, for damaged data, the decoder's own words.
// A picture refused as too large keeps its declared width and height in `image`.
struct DecodedPicture {
    Image image;
    PictureProblem problem = PictureProblem::none;
    std::string detail;
    // The whole pixel rows a BMP file holds, fewer than its height when its data
    // ends early (the rows after them repeat the last one read).
    std::int32_t storedRows = 0;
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
