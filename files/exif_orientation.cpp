#include <cstdint>
#include <cstring>

#include "files/orientation.h"

namespace strandel {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// The TIFF structure inside the segment, in either byte order; every read is
// checked against its end.
struct TiffBytes {
    const unsigned char* bytes;
    std::size_t size;
    bool bigEndian;

    bool has(std::uint64_t at, std::uint64_t count) const { return at + count <= size; }
    std::uint32_t read(std::uint64_t at, int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned char byte = bytes[at + (bigEndian ? i : count - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
};

}  // namespace

int exifOrientation(const unsigned char* segment, std::size_t size) {
    constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof kExifHeader || std::memcmp(segment, kExifHeader, sizeof kExifHeader) != 0) {
        return 1;
    }
    TiffBytes tiff{segment + sizeof kExifHeader, size - sizeof kExifHeader, false};
    if (!tiff.has(0, 8)) {
        return 1;
    }
    if (std::memcmp(tiff.bytes, "MM", 2) == 0) {
        tiff.bigEndian = true;
    } else if (std::memcmp(tiff.bytes, "II", 2) != 0) {
        return 1;
    }
    if (tiff.read(2, 2) != 42) {
        return 1;
    }
    // The first directory describes the main picture; its entries are 12 bytes each.
    const std::uint64_t directory = tiff.read(4, 4);
    if (!tiff.has(directory, 2)) {
        return 1;
    }
    const std::uint32_t entryCount = tiff.read(directory, 2);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * std::uint64_t{i};
        if (!tiff.has(entry, 12)) {
            return 1;
        }
        if (tiff.read(entry, 2) != kOrientationTag) {
            continue;
        }
        if (tiff.read(entry + 2, 2) != kShortType || tiff.read(entry + 4, 4) < 1) {
            return 1;
        }
        // A single short sits at the start of the 4-byte value field.
        const std::uint32_t orientation = tiff.read(entry + 8, 2);
        return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
    }
    return 1;
}

}  // namespace strandel
