/*
 * Checks decodePicture on bytes built in memory: that it picks the format by content, names the
 * right reason when it gives no picture, and still reads 24-bit bitmaps with a foreign signature.
 * Recipes and header helpers make the bytes, and decodeBytes passes them on under one shared pair
 * of limits. Where several things are wrong with a file at once, the expected reason also fixes
 * which check comes first.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/picture.h"
#include "tests/picture_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// At most 1048576 pixels and 4096 a side, far above the pictures here, so that no refusal below
// comes from the size.
constexpr PictureLimits kLimits{1 << 20, 1 << 12};

DecodedPicture decodeBytes(const std::vector<unsigned char>& bytes) {
    return decodePicture(bytes.data(), bytes.size(), kLimits);
}

// A bitmap with the given header fields over blank pixels. The two signature letters can be
// changed to see when the reader insists on "BM".
std::vector<unsigned char> withHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                      std::uint32_t compression = 0, char first = 'B',
                                      char second = 'M') {
    BitmapHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bits;
    header.signature[0] = first;
    header.signature[1] = second;
    std::vector<unsigned char> bytes = bitmapHeaderBytes(header);
    // The low byte of the little-endian compression field, enough for the codes 0 to 3 used below.
    bytes[30] = static_cast<unsigned char>(compression);
    // 64 zero bytes are more than a 2 x 2 picture needs even at 32 bits (16 bytes), so a refusal
    // is about the header and not about missing data.
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

TEST(DecodePicture, KnowsEachFormatByItsContent) {
    const std::vector<PackedColor> pixels = blockPicture(1, 1);
    PngRecipe png;
    png.width = 8;
    png.height = 8;
    // Three samples per pixel, as the recipe's colour type and depth are left at their defaults.
    for (const PackedColor pixel : pixels) {
        png.samples.insert(png.samples.end(), {static_cast<std::uint16_t>(colorRed(pixel)),
                                               static_cast<std::uint16_t>(colorGreen(pixel)),
                                               static_cast<std::uint16_t>(colorBlue(pixel))});
    }
    JpegRecipe jpeg;
    jpeg.width = 8;
    jpeg.height = 8;
    jpeg.pixels = pixels;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        PictureFormat format;
    };
    const Case cases[] = {
        {"bmp", bitmap24File(8, 8, pixels), PictureFormat::bmp},
        {"png", pngFile(png), PictureFormat::png},
        {"jpeg", jpegFile(jpeg), PictureFormat::jpeg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictureFormatOf(c.bytes.data(), c.bytes.size()), c.format) << c.name;
        const DecodedPicture picture = decodeBytes(c.bytes);
        ASSERT_EQ(picture.problem, PictureProblem::none) << c.name;
        // The size alone is compared: JPEG is lossy and need not return the exact pixels.
        EXPECT_EQ(picture.image.width, 8) << c.name;
        EXPECT_EQ(picture.image.height, 8) << c.name;
    }
}

TEST(DecodePicture, TellsWhyAFileGivesNoPicture) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        PictureProblem problem;
    };
    const std::string text = "just some text, long enough to be taken for a header of some kind\n";
    std::vector<unsigned char> cutHeader = withHeader(2, 2, 24);
    // A bitmap's two headers take 14 + 40 = 54 bytes, so 40 bytes end inside the second one.
    cutHeader.resize(40);
    // The full 8-byte signature and two bytes of the first chunk's length: enough to know the
    // format, too little to read it.
    std::vector<unsigned char> cutPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    // Order of the checks matters in some of these. A 32-bit file with bit fields (compression 3)
    // is reported by its depth, while an 8-bit run-length file is reported as compressed and not
    // as a palette file. The file signed "XY" is unknown because its depth is 32; at 24 bits the
    // signature is not held against it, as the last test shows.
    const Case cases[] = {
        {"empty", {}, PictureProblem::empty},
        {"text", std::vector<unsigned char>(text.begin(), text.end()),
         PictureProblem::unknownFormat},
        {"a few bytes", {'x', 'y'}, PictureProblem::unknownFormat},
        {"32-bit bmp", withHeader(2, 2, 32), PictureProblem::bitmap32Bit},
        {"32-bit bmp with bit fields", withHeader(2, 2, 32, 3), PictureProblem::bitmap32Bit},
        {"16-bit bmp", withHeader(2, 2, 16), PictureProblem::bitmap16Bit},
        {"1-bit bmp", withHeader(2, 2, 1), PictureProblem::bitmapPalette},
        {"8-bit bmp", withHeader(2, 2, 8), PictureProblem::bitmapPalette},
        {"run-length 8-bit bmp", withHeader(2, 2, 8, 1), PictureProblem::bitmapCompressed},
        {"run-length 4-bit bmp", withHeader(2, 2, 4, 2), PictureProblem::bitmapCompressed},
        {"12-bit bmp", withHeader(2, 2, 12), PictureProblem::bitmapOtherDepth},
        {"top-down bmp", withHeader(2, -2, 24), PictureProblem::bitmapTopDown},
        {"bmp without pixels", withHeader(0, 2, 24), PictureProblem::noPixels},
        {"bmp header cut", cutHeader, PictureProblem::endsEarly},
        {"32-bit file not signed BM", withHeader(2, 2, 32, 0, 'X', 'Y'),
         PictureProblem::unknownFormat},
        {"png cut in its header", cutPng, PictureProblem::endsEarly},
        {"jpeg start and nothing else", {0xFF, 0xD8, 0xFF}, PictureProblem::endsEarly},
    };
    for (const Case& c : cases) {
        const DecodedPicture picture = decodeBytes(c.bytes);
        EXPECT_EQ(picture.problem, c.problem) << c.name;
        // A refusal must not leave a partly filled picture behind.
        EXPECT_TRUE(picture.image.pixels.empty()) << c.name;
    }
}

TEST(DecodePicture, A24BitBitmapIsReadWhateverItsSignature) {
    // Four different values, so a swapped row or column would show. At 24 bits each row of two
    // pixels takes 6 bytes and is padded to 8.
    const std::vector<PackedColor> pixels = {1, 2, 3, 4};
    std::vector<unsigned char> bytes = bitmap24File(2, 2, pixels);
    bytes[0] = 'X';
    bytes[1] = 'Y';
    const DecodedPicture picture = decodeBytes(bytes);
    ASSERT_EQ(picture.problem, PictureProblem::none);
    EXPECT_EQ(picture.image.pixels, pixels);
}

}  // namespace

}  // namespace strandel
