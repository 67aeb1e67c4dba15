#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/bitmap.h"

namespace {

constexpr std::size_t kHeaderSize = 54;

std::int32_t readInt32(const unsigned char* bytes) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

std::uint16_t readUint16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

DecodedPicture refused(PictureProblem problem) {
    DecodedPicture result;
    result.problem = problem;
    return result;
}

// Only 24-bit files are read; the others are told apart so that the user learns
// what kind of file it is and how to convert it.
PictureProblem otherKind(std::uint16_t bitsPerPixel, std::uint32_t compression) {
    constexpr std::uint32_t kRunLength8 = 1, kRunLength4 = 2, kEmbeddedJpeg = 4, kEmbeddedPng = 5;
    if (compression == kRunLength8 || compression == kRunLength4 || compression == kEmbeddedJpeg ||
        compression == kEmbeddedPng) {
        return PictureProblem::bitmapCompressed;
    }
    switch (bitsPerPixel) {
        case 32:
            return PictureProblem::bitmap32Bit;
        case 16:
            return PictureProblem::bitmap16Bit;
        case 1:
        case 4:
        case 8:
            return PictureProblem::bitmapPalette;
        default:
            return PictureProblem::bitmapOtherDepth;
    }
}

// Encoders that write a larger information header put the pixels further on and
// say where in the header. That offset is trusted only when the whole pixel array
// fits between it and the end of the file; everything else reads from byte 54.
std::size_t pixelDataStart(std::uint32_t declaredOffset, std::int64_t pixelBytes,
                           std::size_t fileSize) {
    const bool fits =
        declaredOffset > kHeaderSize && static_cast<std::int64_t>(declaredOffset) + pixelBytes <=
                                            static_cast<std::int64_t>(fileSize);
    return fits ? declaredOffset : kHeaderSize;
}

// Each row is read into one buffer as a stream read would fill it: data that ends
// early leaves the rest of the buffer as the previous row left it (zero before the
// first), and every row after the end repeats the buffer.
DecodedPicture readRows(const unsigned char* bytes, std::size_t size, std::int32_t width,
                        std::int32_t height, std::int64_t rowSize, std::uint32_t declaredOffset) {
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    auto* pixels = static_cast<PackedColor*>(std::calloc(pixelCount, sizeof(PackedColor)));
    auto* row = static_cast<unsigned char*>(std::calloc(rowSize, 1));
    if (pixels == nullptr || row == nullptr) {
        std::free(pixels);
        std::free(row);
        return refused(PictureProblem::tooLarge);
    }
    std::size_t at = pixelDataStart(declaredOffset, rowSize * height, size);
    bool dataEnded = false;
    for (std::int32_t r = 0; r < height; ++r) {
        PackedColor* out = pixels + static_cast<std::int64_t>(height - 1 - r) * width;
        if (dataEnded) {
            // Nothing changes the buffer any more: copy the row decoded last, just below.
            std::memcpy(out, out + width, sizeof(PackedColor) * width);
            continue;
        }
        const std::size_t available = at < size ? size - at : 0;
        const std::size_t taken = std::min(available, static_cast<std::size_t>(rowSize));
        if (taken > 0) {
            std::memcpy(row, bytes + at, taken);
        }
        at += taken;
        dataEnded = taken < static_cast<std::size_t>(rowSize);
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned char* bgr = row + 3 * static_cast<std::int64_t>(x);
            out[x] = packColor(bgr[2], bgr[1], bgr[0]);
        }
    }
    std::free(row);
    DecodedPicture result;
    result.image = {width, height, pixels};
    return result;
}

}  // namespace

DecodedPicture decodeBitmap24(const unsigned char* bytes, std::size_t size,
                              const PictureLimits& limits) {
    if (size < kHeaderSize) {
        return refused(size == 0 ? PictureProblem::empty : PictureProblem::endsEarly);
    }
    const std::uint16_t bitsPerPixel = readUint16(bytes + 28);
    if (bitsPerPixel != 24) {
        return refused(otherKind(bitsPerPixel, static_cast<std::uint32_t>(readInt32(bytes + 30))));
    }
    const std::int32_t width = readInt32(bytes + 18);
    const std::int32_t height = readInt32(bytes + 22);
    if (height < 0) {
        return refused(PictureProblem::bitmapTopDown);
    }
    if (width <= 0 || height == 0) {
        return refused(PictureProblem::noPixels);
    }
    // The pixel array is allocated whole and every row filled, however little
    // data the file holds, so the limit has to hold before anything is allocated.
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    if (pixelCount > INT32_MAX || pixelCount > limits.maxPixelCount || width > limits.maxSide ||
        height > limits.maxSide) {
        DecodedPicture tooLarge = refused(PictureProblem::tooLarge);
        tooLarge.image = {width, height, nullptr};
        return tooLarge;
    }
    const std::int64_t rowSize = (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
    const auto declaredOffset = static_cast<std::uint32_t>(readInt32(bytes + 10));
    return readRows(bytes, size, width, height, rowSize, declaredOffset);
}

Image readBitmap24(std::FILE* stream, const PictureLimits& limits) {
    std::vector<unsigned char> bytes;
    unsigned char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(stream);
    return decodeBitmap24(bytes.data(), bytes.size(), limits).image;
}
