#include <gtest/gtest.h>

#include <cstdlib>

#include "files/bitmap.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

struct ReadResult {
    bool ok = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

// Far above every picture here, far below what would hurt if a limit were ignored.
constexpr std::int64_t kTestPixelLimit = 1 << 20;

ReadResult readBytes(const std::vector<unsigned char>& bytes,
                     const PictureLimits& limits = {kTestPixelLimit, 1 << 15}) {
    std::FILE* stream = std::tmpfile();
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }
    std::rewind(stream);
    Image image = readBitmap24(stream, limits);
    ReadResult result;
    result.width = image.width;
    result.height = image.height;
    result.ok = !image.pixels.empty();
    result.pixels = std::move(image.pixels);
    return result;
}

std::vector<PackedColor> numberedPixels(std::int32_t width, std::int32_t height) {
    std::vector<PackedColor> pixels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        pixels.push_back(packColor((i * 37 + 1) & 0xFF, (i * 11 + 5) & 0xFF, (i * 3 + 9) & 0xFF));
    }
    return pixels;
}

struct SizeCase {
    std::int32_t width;
    std::int32_t height;
    std::size_t fileSize;  // 54 + padded rows
};

class ReadSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(ReadSizes, RowsArePaddedAndStoredBottomUp) {
    const SizeCase c = GetParam();
    const std::vector<PackedColor> pixels = numberedPixels(c.width, c.height);
    const std::vector<unsigned char> file = bitmap24File(c.width, c.height, pixels);
    ASSERT_EQ(file.size(), c.fileSize);
    const ReadResult result = readBytes(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(result.pixels, pixels);
}

INSTANTIATE_TEST_SUITE_P(Widths, ReadSizes,
                         testing::Values(SizeCase{1, 2, 54 + 2 * 4}, SizeCase{2, 2, 54 + 2 * 8},
                                         SizeCase{3, 2, 54 + 2 * 12}, SizeCase{4, 2, 54 + 2 * 12},
                                         SizeCase{5, 3, 54 + 3 * 16}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(ReadBitmap, BytesAtFiftyFourAreTheBottomLeftPixelInBlueGreenRedOrder) {
    std::vector<unsigned char> file = bitmap24File(2, 2, std::vector<PackedColor>(4, 0));
    file[54] = 0x10;
    file[55] = 0x20;
    file[56] = 0x30;
    const ReadResult result = readBytes(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pixels[2], 0x00102030u);  // column 0 of the bottom row
    EXPECT_EQ(result.pixels[0], 0u);
}

TEST(ReadBitmap, IgnoresSignatureOffsetAndOtherHeaderFields) {
    const std::vector<PackedColor> pixels = numberedPixels(3, 2);
    std::vector<unsigned char> file = bitmap24File(3, 2, pixels);
    file[0] = 'X';
    file[1] = 'Y';
    file[10] = 20;  // pixel offset below 54
    file[14] = 12;  // information header size
    file[26] = 7;   // planes
    file[30] = 3;   // compression
    const ReadResult result = readBytes(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pixels, pixels);
}

TEST(ReadBitmap, PixelOffsetBeyondFiftyFourIsUsedWhenThePixelsFitBehindIt) {
    const std::vector<PackedColor> pixels = numberedPixels(3, 2);
    const ReadResult result = readBytes(bitmap24File(3, 2, pixels, 68));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pixels, pixels);
}

TEST(ReadBitmap, PixelOffsetThatLeavesNoRoomForThePixelsIsIgnored) {
    const std::vector<PackedColor> pixels = numberedPixels(3, 2);
    std::vector<unsigned char> file = bitmap24File(3, 2, pixels);
    file[10] = 60;  // 60 + 2 rows of 12 bytes runs past the end of the file
    const ReadResult result = readBytes(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.pixels, pixels);
}

// What the reader must make of a file cut short: every row is read into one
// buffer, a short read changes only the bytes it gets, and each row is decoded
// from the buffer as it then stands.
std::vector<PackedColor> rowsFromBuffer(const std::vector<unsigned char>& file, std::int32_t width,
                                        std::int32_t height) {
    const std::size_t rowSize = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    std::vector<unsigned char> buffer(rowSize, 0);
    std::vector<PackedColor> pixels(static_cast<std::size_t>(width) * height);
    std::size_t at = 54;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::size_t i = 0; i < rowSize && at < file.size(); ++i, ++at) {
            buffer[i] = file[at];
        }
        for (std::int32_t x = 0; x < width; ++x) {
            pixels[(height - 1 - r) * width + x] =
                packColor(buffer[3 * x + 2], buffer[3 * x + 1], buffer[3 * x]);
        }
    }
    return pixels;
}

TEST(ReadBitmap, DataThatEndsEarlyRepeatsTheLastRowBuffer) {
    // 2 x 3 picture, rows of 8 bytes; only the first row and 3 bytes of the second exist.
    const std::vector<PackedColor> pixels = numberedPixels(2, 3);
    std::vector<unsigned char> file = bitmap24File(2, 3, pixels);
    file.resize(54 + 8 + 3);
    const ReadResult result = readBytes(file);
    ASSERT_TRUE(result.ok);
    const PackedColor bottomLeft = pixels[4];
    const PackedColor bottomRight = pixels[5];
    const PackedColor middleLeft = pixels[2];
    // Middle row: its first pixel read, the second left over from the bottom row.
    EXPECT_EQ(result.pixels[2], middleLeft);
    EXPECT_EQ(result.pixels[3], bottomRight);
    // Top row: nothing read, the buffer repeats.
    EXPECT_EQ(result.pixels[0], middleLeft);
    EXPECT_EQ(result.pixels[1], bottomRight);
    EXPECT_EQ(result.pixels[4], bottomLeft);
}

TEST(ReadBitmap, EveryPlaceWhereTheDataCanEnd) {
    // 3 x 5 picture, rows of 12 bytes: cut at every byte from the header's end to
    // the last row, which covers no data, whole rows, and rows cut inside a pixel
    // or inside the padding.
    const std::vector<PackedColor> pixels = numberedPixels(3, 5);
    const std::vector<unsigned char> whole = bitmap24File(3, 5, pixels);
    for (std::size_t size = 54; size <= whole.size(); ++size) {
        const std::vector<unsigned char> file(whole.begin(), whole.begin() + size);
        const ReadResult result = readBytes(file);
        ASSERT_TRUE(result.ok) << size;
        EXPECT_EQ(result.pixels, rowsFromBuffer(file, 3, 5)) << size;
    }
}

TEST(ReadBitmap, CountsTheWholeRowsTheDataHoldsAndReadsNothingAfterThem) {
    // 3 x 5 picture, rows of 12 bytes.
    const std::vector<unsigned char> whole = bitmap24File(3, 5, numberedPixels(3, 5));
    const struct {
        std::size_t size;
        std::int32_t storedRows;
    } cases[] = {{54, 0}, {54 + 11, 0}, {54 + 12, 1}, {54 + 40, 3}, {whole.size(), 5}};
    for (const auto& c : cases) {
        const std::vector<unsigned char> file(whole.begin(), whole.begin() + c.size);
        ByteSource source = memorySource(file.data(), file.size());
        const DecodedPicture result = decodeBitmap24(source, {kTestPixelLimit, 1 << 15});
        EXPECT_EQ(result.storedRows, c.storedRows) << c.size;
    }
    std::vector<unsigned char> followed = whole;
    followed.resize(whole.size() + 100000, 0xAB);
    ByteSource source = memorySource(followed.data(), followed.size());
    const DecodedPicture result = decodeBitmap24(source, {kTestPixelLimit, 1 << 15});
    EXPECT_EQ(source.at, whole.size());
    EXPECT_EQ(result.image.pixels.size(), 15u);
}

struct RefusedCase {
    const char* name;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> headerOnly(std::int32_t width, std::int32_t height,
                                      std::uint16_t bits = 24) {
    BitmapHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bits;
    std::vector<unsigned char> bytes = bitmapHeaderBytes(header);
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

TEST(ReadBitmap, RefusesHeadersItCannotUse) {
    std::vector<unsigned char> outBmp;
    {
        const PackedColor pixels[4] = {1, 2, 3, 4};
        outBmp = encodeBitmap32(pixels, 2, 2);
    }
    std::vector<unsigned char> shortHeader = headerOnly(2, 2);
    shortHeader.resize(53);
    const RefusedCase cases[] = {
        {"width 0", headerOnly(0, 2)},
        {"negative width", headerOnly(-3, 2)},
        {"height 0", headerOnly(2, 0)},
        {"negative height (top-down rows)", headerOnly(2, -2)},
        {"pixel count beyond 32 bits", headerOnly(65536, 65536)},
        {"8 bits per pixel", headerOnly(2, 2, 8)},
        {"16 bits per pixel", headerOnly(2, 2, 16)},
        {"32 bits per pixel", headerOnly(2, 2, 32)},
        {"shorter than its header", shortHeader},
        {"empty file", {}},
        {"an out.bmp given back", outBmp},
    };
    for (const RefusedCase& c : cases) {
        EXPECT_FALSE(readBytes(c.bytes).ok) << c.name;
    }
}

TEST(ReadBitmap, RefusesMorePixelsOrALongerSideThanTheLimitsAndSaysWhatWasDeclared) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        PictureLimits limits;
        bool accepted;
    };
    const Case cases[] = {
        {3, 2, {6, 3}, true},    // at both limits
        {3, 2, {5, 3}, false},   // one pixel too many
        {3, 2, {6, 2}, false},   // one column too many
        {2, 3, {6, 2}, false},   // one row too many
        {3, 2, {100, 3}, true},  // a long side within the limit
    };
    for (const Case& c : cases) {
        const ReadResult result =
            readBytes(bitmap24File(c.width, c.height, numberedPixels(c.width, c.height)), c.limits);
        EXPECT_EQ(result.ok, c.accepted) << c.width << " x " << c.height;
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
    }
    // A file of a hundred bytes that declares 40000 x 30000 pixels, 4.5 GiB to
    // allocate and fill, against a limit of 2^30 pixels.
    const ReadResult huge = readBytes(headerOnly(40000, 30000), {std::int64_t{1} << 30, 1 << 16});
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.width, 40000);
    EXPECT_EQ(huge.height, 30000);
}

TEST(EncodeBitmap, TwoByTwoPictureByteForByte) {
    // Top row: 0x302010, 0x000001; bottom row: 0xFFFFFF, 0x0000FF (red).
    const PackedColor pixels[4] = {0x00102030, 0x00010000, 0x00FFFFFF, 0x000000FF};
    const std::vector<unsigned char> expected = {
        'B',  'M',  70,   0, 0,    0, 0,    0, 0, 0, 54, 0, 0, 0,                     // file header
        40,   0,    0,    0, 2,    0, 0,    0, 2, 0, 0,  0, 1, 0, 32, 0, 0, 0, 0, 0,  // info header
        0,    0,    0,    0, 0,    0, 0,    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  //
        0xFF, 0xFF, 0xFF, 0, 0,    0, 0xFF, 0,                                        // bottom row
        0x10, 0x20, 0x30, 0, 0x01, 0, 0,    0,                                        // top row
    };
    EXPECT_EQ(encodeBitmap32(pixels, 2, 2), expected);
}

}  // namespace

}  // namespace strandel
