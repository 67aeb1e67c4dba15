/*
 * Checks the JPEG decoder on files built in memory. A JpegRecipe says what jpegFile should write,
 * readJpeg decodes it, and the pixels are compared with a small tolerance because the format is
 * lossy. Other tests cut a good file short or overwrite single header bytes, found with markerAt,
 * and expect a problem and no pixels. The last one reads a picture at a reduced scale and compares
 * it with the whole one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/jpeg.h"
#include "files/orientation.h"
#include "raster/scale_down.h"
#include "tests/picture_files.h"

namespace strandel {

namespace {

// At most 1048576 pixels in all and 4096 along a side, far more than the pictures here need.
constexpr PictureLimits kLimits{1 << 20, 1 << 12};

// Holds what most tests compare. The decoder's detail text and the full size are left out, so
// tests that need those call decodeJpeg themselves.
struct Decoded {
    PictureProblem problem = PictureProblem::none;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

Decoded readJpeg(const std::vector<unsigned char>& bytes, const PictureLimits& limits = kLimits) {
    const DecodedPicture picture = decodeJpeg(bytes.data(), bytes.size(), limits);
    Decoded result{picture.problem, picture.image.width, picture.image.height, {}};
    result.pixels = picture.image.pixels;
    return result;
}

// The largest difference in any channel of any pixel.
int largestDifference(const std::vector<PackedColor>& a, const std::vector<PackedColor>& b) {
    int largest = 0;
    // Stops at the end of the shorter list, and an empty one gives 0. A small result therefore
    // means little unless the sizes are known to agree.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::max({largest, std::abs(colorRed(a[i]) - colorRed(b[i])),
                            std::abs(colorGreen(a[i]) - colorGreen(b[i])),
                            std::abs(colorBlue(a[i]) - colorBlue(b[i]))});
    }
    return largest;
}

// A smooth picture with every channel moving: what a photo is made of.
std::vector<PackedColor> gradient(std::int32_t width, std::int32_t height) {
    std::vector<PackedColor> pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Fits a byte for the small sizes used here: at 24 x 17 red reaches 158, green 110,
            // and blue falls to 99. Red would pass 255 from column 40 on.
            pixels.push_back(packColor(20 + 6 * x, 30 + 5 * y, 200 - 3 * x - 2 * y));
        }
    }
    return pixels;
}

struct JpegKind {
    const char* name;
    bool grey;
    bool progressive;
};

class JpegKinds : public testing::TestWithParam<JpegKind> {};

TEST_P(JpegKinds, HighestQualityReadsBackWithinAFewSteps) {
    const JpegKind kind = GetParam();
    JpegRecipe recipe;
    recipe.width = 24;
    recipe.height = 17;  // not a whole number of blocks
    recipe.pixels = gradient(recipe.width, recipe.height);
    recipe.grey = kind.grey;
    recipe.progressive = kind.progressive;
    std::vector<PackedColor> expected = recipe.pixels;
    // The grey file carries the red channel, so each expected pixel has its red value in all three
    // channels.
    if (kind.grey) {
        for (PackedColor& pixel : expected) {
            pixel = packColor(colorRed(pixel), colorRed(pixel), colorRed(pixel));
        }
    }
    const Decoded result = readJpeg(jpegFile(recipe));
    ASSERT_EQ(result.problem, PictureProblem::none);
    EXPECT_EQ(result.width, recipe.width);
    EXPECT_EQ(result.height, recipe.height);
    // Rounding in the transform and in the colour conversion may move a channel by a few steps
    // even at the best quality.
    EXPECT_LE(largestDifference(result.pixels, expected), 3);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    ColourAndGrey, JpegKinds,
    testing::Values(JpegKind{"baseline", false, false}, JpegKind{"progressive", false, true},
                    JpegKind{"grey", true, false}, JpegKind{"greyProgressive", true, true}),
    [](const testing::TestParamInfo<JpegKind>& info) { return std::string(info.param.name); });

// The orientation that undoes `orientation`: the quarter turns undo each other,
// every mirror undoes itself.
int undoing(int orientation) {
    // The half turn, 3, and the upright 1 also undo themselves, so 6 and 8 are the two that swap.
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

TEST(ReadJpeg, EveryExifOrientationComesOutUpright) {
    // 24 x 16 is not square, so a quarter turn that forgot to swap the sides would show in the
    // size checks.
    const Image upright{3 * 8, 2 * 8, blockPicture(3, 2)};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool bigEndian : {false, true}) {
            // The stored pixels are turned the opposite way, so that following the orientation tag
            // brings them back. For orientation 6 they are turned by 8 and stored as 16 x 24.
            Image stored = turnUpright(upright, undoing(orientation));
            JpegRecipe recipe;
            recipe.width = stored.width;
            recipe.height = stored.height;
            // Moves the pixels out, so the width and height are read from the stored picture
            // first.
            recipe.pixels = std::move(stored.pixels);
            recipe.orientation = orientation;
            recipe.bigEndianExif = bigEndian;
            const Decoded result = readJpeg(jpegFile(recipe));
            ASSERT_EQ(result.problem, PictureProblem::none) << orientation;
            EXPECT_EQ(result.width, upright.width) << orientation;
            EXPECT_EQ(result.height, upright.height) << orientation;
            EXPECT_LE(largestDifference(result.pixels, upright.pixels), 3)
                << "orientation " << orientation << (bigEndian ? ", big-endian" : "");
        }
    }
}

TEST(ReadJpeg, CmykIsRefusedWithItsOwnReason) {
    JpegRecipe recipe;
    recipe.width = 8;
    recipe.height = 8;
    recipe.pixels = blockPicture(1, 1);
    recipe.cmyk = true;
    EXPECT_EQ(readJpeg(jpegFile(recipe)).problem, PictureProblem::unsupportedJpegCmyk);
}

// The orientation adds an Exif segment, so cutting this file short also cuts through that. The
// size, 20 x 12, fills no whole number of blocks either way.
std::vector<unsigned char> smallJpeg(bool progressive) {
    JpegRecipe recipe;
    recipe.width = 20;
    recipe.height = 12;
    recipe.pixels = gradient(recipe.width, recipe.height);
    recipe.progressive = progressive;
    recipe.quality = 90;
    recipe.orientation = 6;
    return jpegFile(recipe);
}

TEST(ReadJpeg, DataCutAnywhereIsAFailure) {
    for (const bool progressive : {false, true}) {
        const std::vector<unsigned char> whole = smallJpeg(progressive);
        ASSERT_EQ(readJpeg(whole).problem, PictureProblem::none);
        // Tries each length from one byte up to one short of the whole, so the cuts fall in
        // headers, tables and picture data alike.
        for (std::size_t size = 1; size < whole.size(); ++size) {
            const std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
            const Decoded result = readJpeg(cut);
            EXPECT_NE(result.problem, PictureProblem::none) << size << " of " << whole.size();
            // A picture that was partly decoded must not be handed out.
            EXPECT_TRUE(result.pixels.empty());
        }
        // Takes off the two bytes of the end marker. The picture data is complete, yet the file
        // must still count as ending early, with exactly that reason.
        const std::vector<unsigned char> withoutEnd(whole.begin(), whole.end() - 2);
        EXPECT_EQ(readJpeg(withoutEnd).problem, PictureProblem::endsEarly);
    }
}

// Where the first marker of `type` (the byte after 0xFF) stands.
std::size_t markerAt(const std::vector<unsigned char>& jpeg, unsigned char type) {
    // Starts after the two bytes of the start marker, and the bound keeps the marker and its
    // length within the data.
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at + 1] == type) {
            return at;
        }
        // The two length bytes, high byte first, count themselves but not the marker: a length of
        // 67 puts the next marker 69 bytes on. This holds up to the first scan header; coded data
        // without a length follows it, so look for nothing beyond that.
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    // Stands for a marker that was not found; callers check for it before they write to the
    // position.
    return jpeg.size();
}

TEST(ReadJpeg, DamagedDataIsAFailureWithTheDecodersReason) {
    struct Case {
        const char* name;
        unsigned char marker;
        std::size_t offset;  // from the marker
        unsigned char value;
    };
    // Offsets count from the 0xFF byte: 2 and 3 hold the length, and in a frame header 4 holds the
    // bits per sample and 9 the number of components. In the scan header, 6 names the tables of
    // the first component. A length with the high byte 0xFF is at least 65280, far beyond this
    // small file.
    const Case cases[] = {
        {"frame with 0 components", 0xC0, 9, 0},
        {"frame with 9 bits per sample", 0xC0, 4, 9},
        {"scan naming a missing table", 0xDA, 6, 0x33},
        {"segment running past the end", 0xDB, 2, 0xFF},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh baseline file; its frame marker is 0xC0, which a progressive
        // file does not use.
        std::vector<unsigned char> jpeg = smallJpeg(false);
        const std::size_t at = markerAt(jpeg, c.marker);
        ASSERT_LT(at, jpeg.size()) << c.name;
        jpeg[at + c.offset] = c.value;
        const DecodedPicture result = decodeJpeg(jpeg.data(), jpeg.size(), kLimits);
        EXPECT_NE(result.problem, PictureProblem::none) << c.name;
        EXPECT_FALSE(result.detail.empty()) << c.name;
        EXPECT_TRUE(result.image.pixels.empty()) << c.name;
    }
}

TEST(ReadJpeg, DeclaredSizesBeyondTheLimitsAreRefusedBeforeDecoding) {
    struct Case {
        std::uint16_t width, height;
        PictureProblem problem;
    };
    const PictureLimits limits{1000, 100};
    // Both limits still allow their own value: 100 x 10 is exactly 1000 pixels with a side of 100.
    // The product of 65500 and 65500 is 4290250000, too large for a signed 32-bit number.
    const Case cases[] = {
        {100, 10, PictureProblem::damaged},  // within both: the picture's data does not fit
        {101, 1, PictureProblem::tooLarge},       {1, 101, PictureProblem::tooLarge},
        {40, 26, PictureProblem::tooLarge},  // 1040 pixels
        {65500, 65500, PictureProblem::tooLarge},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> jpeg = smallJpeg(false);
        const std::size_t frame = markerAt(jpeg, 0xC0);
        ASSERT_LT(frame, jpeg.size());
        // The frame header holds the height before the width, each with its high byte first. Just
        // these four bytes change; the coded data still belongs to 20 x 12 pixels.
        jpeg[frame + 5] = static_cast<unsigned char>(c.height >> 8);
        jpeg[frame + 6] = static_cast<unsigned char>(c.height);
        jpeg[frame + 7] = static_cast<unsigned char>(c.width >> 8);
        jpeg[frame + 8] = static_cast<unsigned char>(c.width);
        const Decoded result = readJpeg(jpeg, limits);
        EXPECT_EQ(result.problem, c.problem) << c.width << " x " << c.height;
    }
}

// A picture to be shrunk is read at the quickest reduction that keeps it at least
// as long as the shrinking makes it, with its full size told upright; the area
// mean of what is read is that of the whole picture within a step or two.
TEST(ReadJpeg, PictureToBeShrunkIsReadAtAReducedScaleNoSmallerThanItsShrunkSize) {
    // The longer side decides: for 100, a quarter of 256 is 64 and too short, so a half, 128, is
    // read. For 200 even the half is too short, so the whole is read and the full size stays 0.
    const struct {
        std::int32_t shrinkToSide;
        int orientation;
        std::int32_t width, height;          // as read
        std::int32_t fullWidth, fullHeight;  // told when read at a reduced scale
    } cases[] = {
        {32, 1, 32, 24, 256, 192},    // an eighth
        {64, 1, 64, 48, 256, 192},    // a quarter
        {100, 1, 128, 96, 256, 192},  // a half
        {200, 1, 256, 192, 0, 0},     // whole
        {32, 6, 24, 32, 192, 256},    // turned a quarter
    };
    for (const auto& c : cases) {
        const std::string context =
            std::to_string(c.shrinkToSide) + " orientation " + std::to_string(c.orientation);
        // 32 x 24 blocks of 8 pixels make 256 x 192, so an eighth leaves one pixel for each block.
        JpegRecipe recipe{256, 192, blockPicture(32, 24)};
        recipe.orientation = c.orientation;
        const std::vector<unsigned char> jpeg = jpegFile(recipe);
        PictureLimits limits = kLimits;
        limits.shrinkToSide = c.shrinkToSide;
        limits.maxShrunkPixels = 1 << 20;
        const DecodedPicture reduced = decodeJpeg(jpeg.data(), jpeg.size(), limits);
        ASSERT_FALSE(reduced.image.pixels.empty()) << context;
        EXPECT_EQ(reduced.image.width, c.width) << context;
        EXPECT_EQ(reduced.image.height, c.height) << context;
        EXPECT_EQ(reduced.fullWidth, c.fullWidth) << context;
        EXPECT_EQ(reduced.fullHeight, c.fullHeight) << context;

        // Decoded with kLimits, which asks for no shrinking, so this is the picture at full size
        // and already upright.
        const Decoded whole = readJpeg(jpeg);
        std::int32_t width = 0;
        std::int32_t height = 0;
        // Fills in width and height: for a side of 100 the upright picture becomes 100 x 75.
        shrunkSize(whole.width, whole.height, c.shrinkToSide, width, height);
        // Both pictures are brought to the same size, so they can be compared pixel by pixel
        // whatever the reduction was.
        const std::vector<PackedColor> fromReduced = scaleTo(
            reduced.image.pixels.data(), reduced.image.width, reduced.image.height, width, height);
        const std::vector<PackedColor> fromWhole =
            scaleTo(whole.pixels.data(), whole.width, whole.height, width, height);
        EXPECT_LE(largestDifference(fromReduced, fromWhole), 2) << context;
    }
}

}  // namespace

}  // namespace strandel
