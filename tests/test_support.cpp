/*
 * Helpers for tests: they build BMP files byte by byte, read and write whole files, wait for a
 * file to appear and move the test into a temporary folder. bitmap24File takes its header from
 * bitmapHeaderBytes, then appends the rows and fills in the total size. While a ScopedTempDir
 * lives, relative paths given to the file helpers lead into its folder, unless the test changes
 * the working directory itself.
 */
#include "tests/test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace strandel {

namespace {

// Writes the low byte first and drops what lies above `size` bytes: 300 in two bytes is 0x2C,
// 0x01. The bytes must already exist, as nothing is resized here.
void putLittleEndian(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value,
                     int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The file size at offset 2 stays zero here. A negative width or height keeps its two's complement
// bits.
std::vector<unsigned char> bitmapHeaderBytes(const BitmapHeader& header) {
    std::vector<unsigned char> bytes(54, 0);
    bytes[0] = static_cast<unsigned char>(header.signature[0]);
    bytes[1] = static_cast<unsigned char>(header.signature[1]);
    putLittleEndian(bytes, 10, header.pixelOffset, 4);
    putLittleEndian(bytes, 14, header.infoSize, 4);
    putLittleEndian(bytes, 18, static_cast<std::uint32_t>(header.width), 4);
    putLittleEndian(bytes, 22, static_cast<std::uint32_t>(header.height), 4);
    putLittleEndian(bytes, 26, 1, 2);
    putLittleEndian(bytes, 28, header.bitsPerPixel, 2);
    return bytes;
}

std::vector<unsigned char> bitmap24File(std::int32_t width, std::int32_t height,
                                        const std::vector<PackedColor>& pixels, std::uint32_t gap) {
    BitmapHeader header;
    header.width = width;
    header.height = height;
    // The gap counts as part of the info header, so the header still reaches the pixels: a gap of
    // 84 gives an info size of 124 and an offset of 138.
    header.pixelOffset = 54 + gap;
    header.infoSize = 40 + gap;
    std::vector<unsigned char> bytes = bitmapHeaderBytes(header);
    bytes.resize(bytes.size() + gap, 0);
    // Rounds the row up to a multiple of four bytes: a width of 5 needs 15 and gets 16.
    const std::size_t rowSize = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    for (std::int32_t r = 0; r < height; ++r) {
        std::vector<unsigned char> row(rowSize, 0);
        for (std::int32_t x = 0; x < width; ++x) {
            // The file's first row is the picture's last: with height 3, r = 0 reads row 2.
            const PackedColor color = pixels[(height - 1 - r) * width + x];
            row[3 * x] = static_cast<unsigned char>(colorBlue(color));
            row[3 * x + 1] = static_cast<unsigned char>(colorGreen(color));
            row[3 * x + 2] = static_cast<unsigned char>(colorRed(color));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    putLittleEndian(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    return bytes;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

ScopedTempDir::ScopedTempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    std::filesystem::path candidate;
    do {
        // create_directory returns false when the folder already exists, so another name is drawn;
        // other failures throw.
        candidate = base / ("strandel-test-" + std::to_string(entropy()));
    } while (!std::filesystem::create_directory(candidate));
    path_ = candidate.string();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
    // The folder is left before it is removed, since some systems refuse to delete a working
    // directory. Removal errors are dropped.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool waitForFile(const std::string& path, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!fileExists(path)) {
        if (secondsSince(start) > limitSeconds) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace strandel
