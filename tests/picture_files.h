#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "strandel/pixels.h"

namespace strandel {

// A PNG as the test wants it written: rows of samples (one value per channel,
// 0 to 2^bitDepth - 1, or palette indices), packed and compressed by libpng.
struct PngRecipe {
    std::int32_t width = 1;
    std::int32_t height = 1;
    int colorType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint16_t> samples;  // width x height x channels, top row first
    std::vector<PackedColor> palette;
    std::vector<std::uint8_t> paletteAlpha;        // the tRNS chunk of a palette picture
    std::optional<std::uint16_t> transparentGrey;  // the tRNS chunk of a grey picture
    std::optional<PackedColor> transparentColor;   // the tRNS chunk of an RGB picture
    std::optional<double> gamma;                   // a gAMA chunk
};

std::vector<unsigned char> pngFile(const PngRecipe& recipe);

struct JpegRecipe {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::vector<PackedColor> pixels;  // top row first
    bool grey = false;                // stores the red channel as grey
    bool cmyk = false;                // stores (255 - red, 255 - green, 255 - blue, 0)
    bool progressive = false;
    int quality = 100;
    int orientation = 0;  // 1 to 8 writes an Exif segment with it
    bool bigEndianExif = false;
};

// Written by libjpeg with full-resolution colour, so that a flat 8 x 8 block comes
// back within a step or two.
std::vector<unsigned char> jpegFile(const JpegRecipe& recipe);

// Writes a `width` x `height` baseline JPEG of gradients to `path` a row at a time,
// so that a picture of any size takes one row of memory to make.
void writeGradientJpeg(const std::string& path, std::int32_t width, std::int32_t height);

// An Exif APP1 segment's bytes (after the length) holding only the orientation.
std::vector<unsigned char> exifSegment(int orientation, bool bigEndian);

// A picture of flat 8 x 8 blocks in clearly different colours, `columns` x `rows`
// blocks, no two alike, so that any turn or mirror changes it.
std::vector<PackedColor> blockPicture(std::int32_t columns, std::int32_t rows);

}  // namespace strandel
