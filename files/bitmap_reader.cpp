#include <cstdlib>
#include <cstring>

#include "files/bitmap.h"

namespace {

constexpr long kClassicPixelOffset = 54;

std::int32_t readInt32(const unsigned char* bytes) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

std::uint16_t readUint16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Encoders that write a larger information header put the pixels further on and
// say where in the header. That offset is trusted only when the whole pixel array
// fits between it and the end of the file; everything else reads from byte 54,
// where the stream already stands after the header.
void seekToPixelData(std::FILE* stream, std::uint32_t declaredOffset, std::int64_t pixelBytes) {
    if (declaredOffset <= kClassicPixelOffset || std::fseek(stream, 0, SEEK_END) != 0) {
        return;
    }
    const long fileSize = std::ftell(stream);
    const bool fits =
        fileSize >= 0 && static_cast<std::int64_t>(declaredOffset) + pixelBytes <= fileSize;
    std::fseek(stream, fits ? static_cast<long>(declaredOffset) : kClassicPixelOffset, SEEK_SET);
}

Image readRows(std::FILE* stream, std::int32_t width, std::int32_t height, std::int64_t rowSize,
               std::uint32_t declaredOffset) {
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    auto* pixels = static_cast<PackedColor*>(std::calloc(pixelCount, sizeof(PackedColor)));
    auto* row = static_cast<unsigned char*>(std::calloc(rowSize, 1));
    if (pixels == nullptr || row == nullptr) {
        std::free(pixels);
        std::free(row);
        return {};
    }
    seekToPixelData(stream, declaredOffset, rowSize * height);
    bool dataEnded = false;
    for (std::int32_t r = 0; r < height; ++r) {
        PackedColor* out = pixels + static_cast<std::int64_t>(height - 1 - r) * width;
        if (dataEnded) {
            // No read adds anything after a short one, so the buffer and with it
            // the row stay as they were: copy the row decoded last, just below.
            std::memcpy(out, out + width, sizeof(PackedColor) * width);
            continue;
        }
        // A short read leaves the tail of the previous row in the buffer.
        dataEnded = std::fread(row, 1, rowSize, stream) < static_cast<std::size_t>(rowSize);
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned char* bgr = row + 3 * static_cast<std::int64_t>(x);
            out[x] = packColor(bgr[2], bgr[1], bgr[0]);
        }
    }
    std::free(row);
    return {width, height, pixels};
}

Image readFromHeader(std::FILE* stream, const PictureLimits& limits) {
    unsigned char header[54];
    if (std::fread(header, 1, 14, stream) != 14 || std::fread(header + 14, 1, 40, stream) != 40) {
        return {};
    }
    if (readUint16(header + 28) != 24) {
        return {};
    }
    const std::int32_t width = readInt32(header + 18);
    const std::int32_t height = readInt32(header + 22);
    // Pictures without pixels, top-down rows and pixel counts beyond 32 bits are refused.
    if (width <= 0 || height <= 0) {
        return {};
    }
    // The pixel array is allocated whole and every row filled, however little
    // data the file holds, so the limit has to hold before anything is allocated.
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    if (pixelCount > INT32_MAX || pixelCount > limits.maxPixelCount || width > limits.maxSide ||
        height > limits.maxSide) {
        return {width, height, nullptr};
    }
    const std::int64_t rowSize = (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
    const auto declaredOffset = static_cast<std::uint32_t>(readInt32(header + 10));
    return readRows(stream, width, height, rowSize, declaredOffset);
}

}  // namespace

Image readBitmap24(std::FILE* stream, const PictureLimits& limits) {
    const Image image = readFromHeader(stream, limits);
    std::fclose(stream);
    return image;
}
