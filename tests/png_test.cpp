/*
 * Checks the PNG reader and writer on files built in memory. For each kind of PNG, a recipe and
 * its expected 8-bit pixels are made together, and the PNG must decode to the same picture as a
 * 24-bit bitmap of those pixels. Other tests cut, damage or patch a small PNG, or put one together
 * chunk by chunk with zlib, to see which problem is reported and how much of the input is read.
 * The byte offsets they use rely on the header chunk coming straight after the 8-byte signature.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "files/bitmap.h"
#include "files/png.h"
#include "tests/picture_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// The first number limits the pixels in all, the second the length of a side.
constexpr PictureLimits kLimits{1 << 20, 1 << 12};
constexpr std::int32_t kWidth = 7;  // odd, so packed and padded rows end mid-byte
constexpr std::int32_t kHeight = 5;

// The parts of a decoded picture that the tests compare. The decoder's detail text is left out, so
// tests that need it call decodePng directly.
struct Decoded {
    PictureProblem problem = PictureProblem::none;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

Decoded decoded(DecodedPicture picture) {
    Decoded result{picture.problem, picture.image.width, picture.image.height, {}};
    result.pixels = picture.image.pixels;
    return result;
}

Decoded readPng(const std::vector<unsigned char>& bytes, const PictureLimits& limits = kLimits) {
    return decoded(decodePng(bytes.data(), bytes.size(), limits));
}

// The bitmap reader serves as the yardstick for the PNG reader.
Decoded readBmp(const std::vector<unsigned char>& bytes) {
    return decoded(decodeBitmap24(bytes.data(), bytes.size(), kLimits));
}

// One PNG kind: the picture is made of what the kind can hold, and the expected
// pixels are that same picture as an 8-bit colour.
struct PngKind {
    // Becomes part of the test's name, so it must be unique and hold letters, digits or
    // underscores alone.
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    bool opaqueTransparencyChunk = false;  // a tRNS chunk that makes nothing transparent
    // Adds a gamma value to the file. The expected pixels stay the same, so the reader must not
    // let it change the colours.
    bool gammaChunk = false;
};

// The level shown for sample `value` of `bitDepth` bits: bits repeated to fill 8.
int eightBitLevel(int value, int bitDepth) {
    // Exact at each depth, since 255 divides by 1, 3, 15 and 255. A 2-bit 2 gives 2 * 255 / 3 =
    // 170, a 4-bit 7 gives 119 (0x77), and a 16-bit 65535 gives 255.
    return bitDepth == 16 ? value / 257 : value * 255 / ((1 << bitDepth) - 1);
}

struct KindPicture {
    PngRecipe recipe;
    std::vector<PackedColor> expected;
};

// Fills the samples in the form the kind stores them and, alongside, the 8-bit colours they must
// be shown as. Grey and colour kinds get both in one pass; palette kinds store indices first and
// look the colours up once the palette exists.
KindPicture pictureOfKind(const PngKind& kind) {
    KindPicture picture;
    PngRecipe& recipe = picture.recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colorType = kind.colorType;
    recipe.bitDepth = kind.bitDepth;
    recipe.interlaced = kind.interlaced;
    if (kind.gammaChunk) {
        recipe.gamma = 1.0;
    }
    // The largest sample of this depth: 3 for 2 bits, 65535 for 16. It bounds the grey levels and
    // is the alpha of an opaque pixel.
    const int top = kind.bitDepth == 16 ? 65535 : (1 << kind.bitDepth) - 1;
    // 8-bit levels stored at 16 bits as level * 257, the exact equivalent.
    const auto sample = [&](int level) {
        return static_cast<std::uint16_t>(kind.bitDepth == 16 ? level * 257 : level);
    };
    const bool hasAlpha = (kind.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Tested first because the palette type has the colour bit set as well and would otherwise
        // be taken for RGB.
        if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
            const int entries = 1 << kind.bitDepth;
            // The remainder keeps the index inside the palette. The i / kWidth term adds the row
            // number: with 16 entries, the first pixel of row 1 gets (49 + 1) % 16 = 2.
            const int index = (i * 7 + i / kWidth) % entries;
            recipe.samples.push_back(static_cast<std::uint16_t>(index));
            continue;
        }
        if ((kind.colorType & PNG_COLOR_MASK_COLOR) == 0) {
            // Below 16 bits the level is a raw sample of that depth; at 16 bits it is an 8-bit
            // level that sample() widens. Pixel 3 at 2 bits is 15 % 4 = 3, shown as 255.
            const int level = kind.bitDepth == 16 ? (i * 37) % 256 : (i * 5) % (top + 1);
            recipe.samples.push_back(sample(level));
            const int shown = kind.bitDepth == 16 ? level : eightBitLevel(level, kind.bitDepth);
            picture.expected.push_back(packColor(shown, shown, shown));
        } else {
            const int red = (i * 37 + 1) % 256, green = (i * 11 + 5) % 256,
                      blue = (i * 3 + 9) % 256;
            recipe.samples.insert(recipe.samples.end(), {sample(red), sample(green), sample(blue)});
            picture.expected.push_back(packColor(red, green, blue));
        }
        if (hasAlpha) {
            // Full opacity, so that the expected colour is the stored one with nothing mixed in.
            recipe.samples.push_back(static_cast<std::uint16_t>(top));
        }
    }
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        const int entries = 1 << kind.bitDepth;
        // The palette is filled to the last entry the depth can address. Entry 1 is 70, 129, 13.
        for (int k = 0; k < entries; ++k) {
            recipe.palette.push_back(
                packColor((k * 67 + 3) % 256, (k * 29 + 100) % 256, (k * 13) % 256));
        }
        // Makes up for the continue above: until now the samples were mere indices with no colours
        // to expect.
        for (const std::uint16_t index : recipe.samples) {
            picture.expected.push_back(recipe.palette[index]);
        }
        if (kind.opaqueTransparencyChunk) {
            // The chunk is present with an alpha of 255 for each entry, so the picture must look
            // as it does without it.
            recipe.paletteAlpha.assign(entries, 255);
        }
    } else if (kind.opaqueTransparencyChunk) {
        // A level or colour that no pixel has.
        if ((kind.colorType & PNG_COLOR_MASK_COLOR) == 0) {
            // At 8 bits the samples are multiples of 5 up to 170, at 16 bits multiples of 257, so
            // none equals 1.
            recipe.transparentGrey = 1;
        } else {
            // Red is 1 in the first pixel alone, and that one's green is 5, so no pixel matches.
            recipe.transparentColor = packColor(1, 2, 3);
        }
    }
    return picture;
}

class PngKinds : public testing::TestWithParam<PngKind> {};

TEST_P(PngKinds, ReadBackAsTheSamePictureStoredAsA24BitBitmap) {
    const KindPicture picture = pictureOfKind(GetParam());
    const Decoded fromPng = readPng(pngFile(picture.recipe));
    // Seven pixels take 21 bytes in a 24-bit row, padded to 24, so the padding is exercised as
    // well.
    const Decoded fromBmp = readBmp(bitmap24File(kWidth, kHeight, picture.expected));
    ASSERT_EQ(fromPng.problem, PictureProblem::none);
    ASSERT_EQ(fromBmp.problem, PictureProblem::none);
    EXPECT_EQ(fromPng.width, kWidth);
    EXPECT_EQ(fromPng.height, kHeight);
    EXPECT_EQ(fromPng.pixels, fromBmp.pixels);
}

// The list covers the 15 pairs of colour type and bit depth that PNG allows, and then some of them
// again with variations. The trailing booleans go by position: interlaced, opaque transparency
// chunk, gamma chunk.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, PngKinds,
    testing::Values(
        PngKind{"grey1", PNG_COLOR_TYPE_GRAY, 1}, PngKind{"grey2", PNG_COLOR_TYPE_GRAY, 2},
        PngKind{"grey4", PNG_COLOR_TYPE_GRAY, 4}, PngKind{"grey8", PNG_COLOR_TYPE_GRAY, 8},
        PngKind{"grey16", PNG_COLOR_TYPE_GRAY, 16},
        PngKind{"grey8WithTransparentLevel", PNG_COLOR_TYPE_GRAY, 8, false, true},
        PngKind{"grey16WithTransparentLevel", PNG_COLOR_TYPE_GRAY, 16, false, true},
        PngKind{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        PngKind{"greyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        PngKind{"palette1", PNG_COLOR_TYPE_PALETTE, 1},
        PngKind{"palette2", PNG_COLOR_TYPE_PALETTE, 2},
        PngKind{"palette4", PNG_COLOR_TYPE_PALETTE, 4},
        PngKind{"palette8", PNG_COLOR_TYPE_PALETTE, 8},
        PngKind{"palette8WithTransparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        PngKind{"rgb8", PNG_COLOR_TYPE_RGB, 8}, PngKind{"rgb16", PNG_COLOR_TYPE_RGB, 16},
        PngKind{"rgb8WithTransparentColor", PNG_COLOR_TYPE_RGB, 8, false, true},
        PngKind{"rgba8", PNG_COLOR_TYPE_RGBA, 8}, PngKind{"rgba16", PNG_COLOR_TYPE_RGBA, 16},
        PngKind{"interlacedGrey2", PNG_COLOR_TYPE_GRAY, 2, true},
        PngKind{"interlacedPalette4", PNG_COLOR_TYPE_PALETTE, 4, true},
        PngKind{"interlacedRgb8", PNG_COLOR_TYPE_RGB, 8, true},
        PngKind{"interlacedRgba16", PNG_COLOR_TYPE_RGBA, 16, true},
        PngKind{"rgb8WithGamma", PNG_COLOR_TYPE_RGB, 8, false, false, true}),
    [](const testing::TestParamInfo<PngKind>& info) { return std::string(info.param.name); });

TEST(ReadPng, SixteenBitSamplesAreRoundedNotCut) {
    // 0x12FF is 18.92 eight-bit steps: rounded 19, cut 18.
    PngRecipe recipe;
    // The height is left at the recipe's default; the two samples make a single row.
    recipe.width = 2;
    recipe.colorType = PNG_COLOR_TYPE_GRAY;
    recipe.bitDepth = 16;
    // The second sample, 4736, is 18.43 steps and must go down to 18, so rounding up each time
    // would fail as well.
    recipe.samples = {0x12FF, 0x1280};
    const Decoded result = readPng(pngFile(recipe));
    ASSERT_EQ(result.problem, PictureProblem::none);
    EXPECT_EQ(result.pixels,
              (std::vector<PackedColor>{packColor(19, 19, 19), packColor(18, 18, 18)}));
}

TEST(ReadPng, TransparencyIsLaidOverWhite) {
    struct Case {
        std::uint16_t red, green, blue, alpha;
        PackedColor shown;
    };
    // Each channel is (value * alpha + 255 * (255 - alpha)) / 255. In the last case alpha 51
    // leaves 204 of white: red 51 + 204 = 255, green 0 + 204 = 204, blue 20 + 204 = 224.
    const Case cases[] = {
        {10, 20, 30, 255, packColor(10, 20, 30)},   // opaque: as it is
        {10, 20, 30, 0, packColor(255, 255, 255)},  // invisible: white
        {0, 0, 0, 128, packColor(127, 127, 127)},   // half: 255 * 127 / 255
        {255, 0, 100, 51, packColor(255, 204, 224)},
    };
    PngRecipe recipe;
    recipe.width = 4;
    recipe.colorType = PNG_COLOR_TYPE_RGBA;
    std::vector<PackedColor> expected;
    for (const Case& c : cases) {
        recipe.samples.insert(recipe.samples.end(), {c.red, c.green, c.blue, c.alpha});
        expected.push_back(c.shown);
    }
    const Decoded result = readPng(pngFile(recipe));
    ASSERT_EQ(result.problem, PictureProblem::none);
    EXPECT_EQ(result.pixels, expected);
}

TEST(ReadPng, TransparentPaletteEntriesAndTransparentColoursBecomeWhite) {
    PngRecipe palette;
    palette.width = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {packColor(1, 2, 3), packColor(40, 50, 60)};
    palette.paletteAlpha = {0};  // entries without an alpha value are opaque
    palette.samples = {0, 1};
    EXPECT_EQ(readPng(pngFile(palette)).pixels,
              (std::vector<PackedColor>{packColor(255, 255, 255), packColor(40, 50, 60)}));

    // The same outcome without an alpha channel: the one colour named as transparent turns white
    // and the other pixel stays.
    PngRecipe rgb;
    rgb.width = 2;
    rgb.samples = {1, 2, 3, 40, 50, 60};
    rgb.transparentColor = packColor(1, 2, 3);
    EXPECT_EQ(readPng(pngFile(rgb)).pixels,
              (std::vector<PackedColor>{packColor(255, 255, 255), packColor(40, 50, 60)}));
}

// A valid 6 x 4 picture in the recipe's default RGB form, 72 samples. The tests below cut it or
// change bytes in it.
std::vector<unsigned char> smallPng() {
    PngRecipe recipe;
    recipe.width = 6;
    recipe.height = 4;
    for (int i = 0; i < 6 * 4 * 3; ++i) {
        recipe.samples.push_back(static_cast<std::uint16_t>(i * 41 % 256));
    }
    return pngFile(recipe);
}

TEST(ReadPng, DataCutAnywhereIsAFailure) {
    const std::vector<unsigned char> whole = smallPng();
    // The whole file must read well, or the failures of its cuts would show nothing.
    ASSERT_EQ(readPng(whole).problem, PictureProblem::none);
    // Runs from no bytes at all to one byte short. Even a cut inside the end chunk, after the last
    // pixel, must fail. No bytes count as ending early here, while decodePicture calls an empty
    // file empty.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
        const Decoded result = readPng(cut);
        EXPECT_EQ(result.problem, PictureProblem::endsEarly) << size << " of " << whole.size();
        EXPECT_TRUE(result.pixels.empty());
    }
}

// Reads the big-endian length field at `at`, which needs four bytes there. Widening to size_t
// first keeps a high byte of 0x80 or more from overflowing an int when shifted.
std::size_t chunkLength(const std::vector<unsigned char>& png, std::size_t at) {
    return (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
           (std::size_t{png[at + 2]} << 8) | png[at + 3];
}

// Where the chunk of `type` starts (its length field).
std::size_t chunkAt(const std::vector<unsigned char>& png, const char* type) {
    // Starts behind the signature. A chunk is its data plus 12 bytes for length, type and
    // checksum, so after the 13-byte header chunk at 8 the next one is at 33.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = chunkLength(png, at);
        if (std::equal(type, type + 4, png.begin() + at + 4)) {
            return at;
        }
        at += 12 + length;
    }
    // Not found; callers have to compare the result with the size before using it.
    return png.size();
}

TEST(ReadPng, DamagedDataIsAFailureWithTheDecodersReason) {
    struct Case {
        const char* chunk;
        bool inChecksum;  // else the chunk's first data byte
        const char* reason;
    };
    const Case cases[] = {
        {"IHDR", true, "IHDR: CRC error"},
        {"IDAT", true, "IDAT: CRC error"},
        {"IEND", true, "IEND: CRC error"},
        {"IDAT", false, "IDAT: incorrect header check"},  // the compressed stream's header
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> png = smallPng();
        const std::size_t at = chunkAt(png, c.chunk);
        ASSERT_LT(at, png.size()) << c.chunk;
        // Data begins 8 bytes into a chunk and the checksum follows it: for the header chunk that
        // is 8 + 8 + 13 = 29. XOR with a nonzero value is certain to change the byte. Changing the
        // first data byte spoils the checksum too, yet the compressed stream's own complaint is
        // the one expected.
        png[at + 8 + (c.inChecksum ? chunkLength(png, at) : 0)] ^= 0x5A;
        const DecodedPicture result = decodePng(png.data(), png.size(), kLimits);
        EXPECT_EQ(result.problem, PictureProblem::damaged) << c.reason;
        EXPECT_EQ(result.detail, c.reason);
        EXPECT_TRUE(result.image.pixels.empty());
    }
}

// Overwrites four bytes, highest first, and does not grow the vector: at + 4 must not exceed its
// size.
void putBigEndian(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

// A header declaring `width` x `height`, its checksum right, and no pixels behind it.
std::vector<unsigned char> declaring(std::uint32_t width, std::uint32_t height) {
    // The rest of the file stays that of the 6 x 4 picture, whose rows are too few for a declared
    // 100 x 10.
    std::vector<unsigned char> png = smallPng();
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from byte
    // 12. It must be worked out after both sizes are in place, or the cases would fail for a bad
    // checksum instead.
    putBigEndian(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(ReadPng, DeclaredSizesBeyondTheLimitsAreRefusedBeforeDecoding) {
    struct Case {
        std::uint32_t width, height;
        PictureProblem problem;
    };
    const PictureLimits limits{1000, 100};
    // 100 x 10 meets both limits exactly and still gets as far as decoding, so the limits are
    // inclusive. Two billion squared no longer fits in 32 bits and must not wrap round to a small
    // count. A side of 0 or of 2^31 is not allowed in PNG at all, hence damaged and not too large.
    const Case cases[] = {
        {100, 10, PictureProblem::damaged},  // within both: too few pixels follow
        {101, 1, PictureProblem::tooLarge},  // a side too long
        {1, 101, PictureProblem::tooLarge},
        {40, 26, PictureProblem::tooLarge},  // 1040 pixels
        {2000000000, 2000000000, PictureProblem::tooLarge},
        {0, 5, PictureProblem::damaged},  // no such PNG
        {0x80000000u, 1, PictureProblem::damaged},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> png = declaring(c.width, c.height);
        const DecodedPicture result = decodePng(png.data(), png.size(), limits);
        EXPECT_EQ(result.problem, c.problem)
            << c.width << " x " << c.height << ": " << result.detail;
        EXPECT_TRUE(result.image.pixels.empty());
    }
}

TEST(WritePng, ReadsBackAsTheSamePicture) {
    const std::vector<PackedColor> pixels = {packColor(1, 2, 3), packColor(255, 0, 128),
                                             packColor(0, 0, 0), packColor(9, 99, 199),
                                             packColor(7, 6, 5), packColor(255, 255, 255)};
    // Width and height differ, so that mixing them up would show.
    const std::vector<unsigned char> png = encodePng(pixels.data(), 3, 2);
    ASSERT_TRUE(hasPngSignature(png.data(), png.size()));
    const Decoded result = readPng(png);
    ASSERT_EQ(result.problem, PictureProblem::none);
    EXPECT_EQ(result.width, 3);
    EXPECT_EQ(result.height, 2);
    EXPECT_EQ(result.pixels, pixels);
}

}  // namespace

namespace {

// Lays out one chunk: length, type, data, checksum. With no data it is 12 bytes long, as for the
// end chunk.
std::vector<unsigned char> pngChunk(const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> chunk(8 + data.size() + 4);
    putBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The checksum runs over type and data, which is the chunk without its 4-byte length and the 4
    // bytes of the checksum itself.
    putBigEndian(chunk, chunk.size() - 4,
                 static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, chunk.size() - 8)));
    return chunk;
}

// A 1 x 1 RGB picture whose compressed stream goes on with `extra` zero bytes
// after its one row: a few kilobytes that inflate to far more.
std::vector<unsigned char> pngWithExtraImageData(std::size_t extra) {
    // compressBound gives the most that `extra` bytes can take up; the 64 more leave room for the
    // row, so the output buffer need not grow along the way.
    std::vector<unsigned char> compressed(compressBound(static_cast<uLong>(extra)) + 64);
    // Zeroed members make zlib use its own default memory functions.
    z_stream stream{};
    deflateInit(&stream, 9);
    unsigned char row[4] = {0, 0x12, 0x34, 0x56};  // no filter, then red, green, blue
    const std::vector<unsigned char> zeros(1 << 20, 0);
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    stream.next_in = row;
    stream.avail_in = sizeof row;
    deflate(&stream, Z_NO_FLUSH);
    // Feeds the zeros in pieces of at most 1 MiB from one shared buffer: 128 MiB takes 128 rounds,
    // 1000 bytes take one.
    for (std::size_t left = extra; left > 0; left -= std::min(left, zeros.size())) {
        // zlib declares its input pointer non-const but does not write through it.
        stream.next_in = const_cast<unsigned char*>(zeros.data());
        stream.avail_in = static_cast<uInt>(std::min(left, zeros.size()));
        deflate(&stream, Z_NO_FLUSH);
    }
    // No input is left at this point; this writes out what zlib still holds and closes the stream.
    deflate(&stream, Z_FINISH);
    // Drops the unused end of the buffer, which would otherwise go into the chunk as data.
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    // The 13 header bytes; those left at zero mean the standard compression and filter methods and
    // no interlacing.
    std::vector<unsigned char> header(13, 0);
    putBigEndian(header, 0, 1);
    putBigEndian(header, 4, 1);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& chunk :
         {pngChunk("IHDR", header), pngChunk("IDAT", compressed), pngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

TEST(ReadPng, ImageDataBeyondTheRowsIsLeftUnread) {
    const std::vector<unsigned char> png = pngWithExtraImageData(std::size_t{128} << 20);
    // Uses the source form of decodePng because source.at shows afterwards how far the reader
    // went.
    ByteSource source = memorySource(png.data(), png.size());
    const DecodedPicture result = decodePng(source, kLimits);
    ASSERT_EQ(result.problem, PictureProblem::none) << result.detail;
    ASSERT_FALSE(result.image.pixels.empty());
    EXPECT_EQ(result.image.pixels[0], packColor(0x12, 0x34, 0x56));
    // Stopping within the first quarter shows that the reader did not inflate the surplus through
    // to its end.
    EXPECT_LT(source.at, png.size() / 4) << "of " << png.size() << " bytes";

    // A few bytes of the stream's end after the rows are read as in any file.
    const std::vector<unsigned char> slight = pngWithExtraImageData(1000);
    EXPECT_EQ(readPng(slight).problem, PictureProblem::none);
}

}  // namespace

}  // namespace strandel
