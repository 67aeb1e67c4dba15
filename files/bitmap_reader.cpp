#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "files/bitmap.h"

namespace strandel {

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
    DecodedPicture result;
    auto* row = static_cast<unsigned char*>(std::calloc(rowSize, 1));
    if (row == nullptr || !allocatePixels(result.image, width, height)) {
        std::free(row);
        return refused(PictureProblem::tooLarge);
    }
    PackedColor* pixels = result.image.pixels.data();
    std::size_t at = pixelDataStart(declaredOffset, rowSize * height, size);
    bool dataEnded = false;
    std::int32_t storedRows = 0;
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
        storedRows += dataEnded ? 0 : 1;
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned char* bgr = row + 3 * static_cast<std::int64_t>(x);
            out[x] = packColor(bgr[2], bgr[1], bgr[0]);
        }
    }
    std::free(row);
    result.storedRows = storedRows;
    return result;
}

// A refusal when the 54 header bytes describe a file this reader cannot use or a
// picture beyond the limits; nothing otherwise.
std::optional<DecodedPicture> headerRefusal(const unsigned char* header,
                                            const PictureLimits& limits) {
    const std::uint16_t bitsPerPixel = readUint16(header + 28);
    if (bitsPerPixel != 24) {
        return refused(otherKind(bitsPerPixel, static_cast<std::uint32_t>(readInt32(header + 30))));
    }
    const std::int32_t width = readInt32(header + 18);
    const std::int32_t height = readInt32(header + 22);
    if (height < 0) {
        return refused(PictureProblem::bitmapTopDown);
    }
    if (width <= 0 || height == 0) {
        return refused(PictureProblem::noPixels);
    }
    // The pixel array is allocated whole and every row filled, however little
    // data the file holds, so the limit has to hold before anything is allocated.
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    if (pixelCount > INT32_MAX || exceedsLimits(width, height, pixelCount, limits)) {
        DecodedPicture tooLarge = refused(PictureProblem::tooLarge);
        tooLarge.image.width = width;
        tooLarge.image.height = height;
        return tooLarge;
    }
    return std::nullopt;
}

std::int64_t rowSizeOf(const unsigned char* header) {
    return (3 * static_cast<std::int64_t>(readInt32(header + 18)) + 3) & ~std::int64_t{3};
}

}  // namespace

DecodedPicture decodeBitmap24(const unsigned char* bytes, std::size_t size,
                              const PictureLimits& limits) {
    if (size < kHeaderSize) {
        return refused(size == 0 ? PictureProblem::empty : PictureProblem::endsEarly);
    }
    if (std::optional<DecodedPicture> refusal = headerRefusal(bytes, limits)) {
        return *refusal;
    }
    const auto declaredOffset = static_cast<std::uint32_t>(readInt32(bytes + 10));
    return readRows(bytes, size, readInt32(bytes + 18), readInt32(bytes + 22), rowSizeOf(bytes),
                    declaredOffset);
}

DecodedPicture decodeBitmap24(ByteSource& source, const PictureLimits& limits) {
    const std::vector<unsigned char>& header = peekBytes(source, kHeaderSize);
    if (header.size() < kHeaderSize) {
        return refused(header.empty() ? PictureProblem::empty : PictureProblem::endsEarly);
    }
    if (std::optional<DecodedPicture> refusal = headerRefusal(header.data(), limits)) {
        return *refusal;
    }
    // Nothing beyond the pixel array, wherever it starts, is ever read.
    const auto declaredOffset = static_cast<std::uint32_t>(readInt32(header.data() + 10));
    const std::int64_t wanted = std::max<std::int64_t>(declaredOffset, kHeaderSize) +
                                rowSizeOf(header.data()) * readInt32(header.data() + 22);
    std::vector<unsigned char> bytes;
    unsigned char block[1 << 16];
    while (static_cast<std::int64_t>(bytes.size()) < wanted) {
        const auto asked = static_cast<std::size_t>(
            std::min<std::int64_t>(sizeof block, wanted - static_cast<std::int64_t>(bytes.size())));
        const std::size_t got = takeBytes(source, block, asked);
        bytes.insert(bytes.end(), block, block + got);
        if (got < asked) {
            break;
        }
    }
    return decodeBitmap24(bytes.data(), bytes.size(), limits);
}

Image readBitmap24(std::FILE* stream, const PictureLimits& limits) {
    ByteSource source = streamSource(stream);
    DecodedPicture decoded = decodeBitmap24(source, limits);
    std::fclose(stream);
    return std::move(decoded.image);
}

}  // namespace strandel
