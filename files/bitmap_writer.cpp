#include "files/bitmap.h"

namespace strandel {

namespace {

void putUint16(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

void putUint32(unsigned char* bytes, std::uint32_t value) {
    putUint16(bytes, value);
    putUint16(bytes + 2, value >> 16);
}

}  // namespace

std::vector<unsigned char> encodeBitmap32(const PackedColor* pixels, std::int32_t width,
                                          std::int32_t height) {
    const std::uint32_t w = static_cast<std::uint32_t>(width);
    const std::uint32_t h = static_cast<std::uint32_t>(height);
    std::vector<unsigned char> bytes(54 + 4 * static_cast<std::size_t>(w) * h);
    unsigned char* header = bytes.data();
    header[0] = 'B';
    header[1] = 'M';
    putUint32(header + 2, 54 + 4 * w * h);
    putUint32(header + 10, 54);
    putUint32(header + 14, 40);
    putUint32(header + 18, w);
    putUint32(header + 22, h);
    putUint16(header + 26, 1);
    putUint16(header + 28, 32);
    unsigned char* out = bytes.data() + 54;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const PackedColor* row = pixels + static_cast<std::int64_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            const PackedColor color = row[x];
            *out++ = static_cast<unsigned char>(color >> 16);
            *out++ = static_cast<unsigned char>(color >> 8);
            *out++ = static_cast<unsigned char>(color);
            *out++ = static_cast<unsigned char>(color >> 24);
        }
    }
    return bytes;
}

}  // namespace strandel
