/*
 * Writes a picture as an uncompressed 32-bit BMP. putBitmap32 sends the header, then converted
 * pixels in blocks, and stops at the first error from the sink; encodeBitmap32 runs it on a sink
 * that appends to a vector.
 */
#include "files/bitmap.h"

namespace strandel {

namespace {

constexpr std::size_t kHeaderSize = 54;
// Pixels converted at a time before they go to the sink.
constexpr std::size_t kPixelsAtATime = 4096;

void putUint16(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

// Little-endian, low half first: 0x00012345 becomes 45 23 01 00. putUint16 drops the upper bits
// itself.
void putUint32(unsigned char* bytes, std::uint32_t value) {
    putUint16(bytes, value);
    putUint16(bytes + 2, value >> 16);
}

}  // namespace

int putBitmap32(const ByteSink& sink, const PackedColor* pixels, std::int32_t width,
                std::int32_t height) {
    const std::uint32_t w = static_cast<std::uint32_t>(width);
    const std::uint32_t h = static_cast<std::uint32_t>(height);
    unsigned char header[kHeaderSize] = {'B', 'M'};
    // File size: a 48 x 32 picture gives 54 + 4 * 48 * 32 = 6198. Header fields not set here stay
    // zero.
    putUint32(header + 2, kHeaderSize + 4 * w * h);
    putUint32(header + 10, kHeaderSize);
    putUint32(header + 14, 40);
    putUint32(header + 18, w);
    // A positive height means bottom-up rows, which the loop below must match.
    putUint32(header + 22, h);
    putUint16(header + 26, 1);
    putUint16(header + 28, 32);
    int error = sink.put(sink.target, header, sizeof header);
    unsigned char block[4 * kPixelsAtATime];
    std::size_t used = 0;
    for (std::int32_t y = height - 1; y >= 0 && error == 0; --y) {
        const PackedColor* row = pixels + static_cast<std::int64_t>(y) * width;
        for (std::int32_t x = 0; x < width && error == 0; ++x) {
            const PackedColor color = row[x];
            // BMP wants blue first, so 0x00332211 is stored as 33 22 11 00. Four bytes per pixel
            // need no row padding.
            block[used++] = static_cast<unsigned char>(color >> 16);
            block[used++] = static_cast<unsigned char>(color >> 8);
            block[used++] = static_cast<unsigned char>(color);
            block[used++] = static_cast<unsigned char>(color >> 24);
            // The block size is a multiple of four, so it fills exactly at the end of a pixel.
            if (used == sizeof block) {
                error = sink.put(sink.target, block, used);
                used = 0;
            }
        }
    }
    return error == 0 && used > 0 ? sink.put(sink.target, block, used) : error;
}

std::vector<unsigned char> encodeBitmap32(const PackedColor* pixels, std::int32_t width,
                                          std::int32_t height) {
    std::vector<unsigned char> bytes;
    bytes.reserve(kHeaderSize + 4 * static_cast<std::size_t>(width) * height);
    putBitmap32(appendingTo(bytes), pixels, width, height);
    return bytes;
}

}  // namespace strandel
