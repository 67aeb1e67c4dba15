/*
 * Runs the whole program on picture files in a temporary folder and checks its exit status, its
 * two output streams and the files it leaves. The fixture writes a sample bitmap before each test;
 * helpers build the same sample as a PNG, make damaged or unsupported pictures, and read results
 * back as sizes and pixels. Tests that compare runs take a reference run first and hold the others
 * against it. Result files are removed between runs, since a leftover would pass for the next
 * run's output.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "files/bitmap.h"
#include "files/picture.h"
#include "files/png.h"
#include "tests/picture_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// The general line a refused target gives on standard output; the specific reason goes to standard
// error. It is compared whole, newline included.
const char* const kReadErrorLine =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.\n";

// Several expected texts and sizes below are written out for 12 x 9, such as the 2130706444 of the
// huge PNG and the sides under --max-side, so a new size means new expectations there.
constexpr std::int32_t kWidth = 12;
constexpr std::int32_t kHeight = 9;

// The same pixels on each call, row by row from the top. Pixel 1 is red 37, green 255 - 7 = 248,
// blue 29; the remainders keep each channel within 0 to 255.
std::vector<PackedColor> samplePixels() {
    std::vector<PackedColor> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        pixels.push_back(packColor((i * 37) % 256, 255 - (i * 7) % 256, (i * 29) % 256));
    }
    return pixels;
}

// The sample as a 16-bit RGBA interlaced PNG, as far from a 24-bit BMP as a PNG gets.
std::vector<unsigned char> sampleAsRgba16Png() {
    PngRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colorType = PNG_COLOR_TYPE_RGBA;
    recipe.bitDepth = 16;
    recipe.interlaced = true;
    // Times 257 repeats a byte in both halves of a 16-bit sample: 37 (0x25) becomes 0x2525 and 255
    // becomes 65535. The reader can thus get back the exact 8-bit level. Alpha 65535 is fully
    // opaque, so no pixel is mixed with a background.
    for (const PackedColor pixel : samplePixels()) {
        recipe.samples.insert(recipe.samples.end(),
                              {static_cast<std::uint16_t>(colorRed(pixel) * 257),
                               static_cast<std::uint16_t>(colorGreen(pixel) * 257),
                               static_cast<std::uint16_t>(colorBlue(pixel) * 257), 65535});
    }
    return pngFile(recipe);
}

struct Decoded {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<PackedColor> pixels;
};

// Reads an output back through the program's own decoder, with limits of 2^24 pixels and 2^14 a
// side. The decoder's problem code is not passed on, so a caller notices a failed read by the size
// and pixels it compares.
Decoded decodeFile(const std::string& path) {
    const std::vector<unsigned char> bytes = readFileBytes(path);
    const DecodedPicture picture = decodePicture(bytes.data(), bytes.size(), {1 << 24, 1 << 14});
    Decoded result{picture.image.width, picture.image.height, {}};
    result.pixels = picture.image.pixels;
    return result;
}

// out.bmp's width and height, from its header.
std::pair<std::int32_t, std::int32_t> bitmapSize(const std::string& path) {
    const std::vector<unsigned char> bytes = readFileBytes(path);
    // The height field takes bytes 22 to 25, so 26 bytes is the least that can be read. A shorter
    // file gives 0 x 0, a size that no case expects.
    if (bytes.size() < 26) {
        return {0, 0};
    }
    // BMP numbers are little-endian, lowest byte first: 06 00 00 00 is 6.
    const auto at = [&](std::size_t i) {
        return static_cast<std::int32_t>(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                         (bytes[i + 3] << 24));
    };
    return {at(18), at(22)};
}

// The pixels of a 32-bit BMP as this program writes it: 54 bytes of header, then
// blue, green, red and a zero byte per pixel, the bottom row first.
std::vector<PackedColor> pixelsOfBitmap32(const std::vector<unsigned char>& bytes) {
    std::vector<PackedColor> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // Turns the row order over: the top row, y = 0, is the last one stored, at 54 + 4 * (8
            // * 12) = 438. Four bytes per pixel need no row padding. The bytes must number at
            // least 54 + 4 * 108 = 486, which the caller asserts beforehand.
            const unsigned char* bgra = bytes.data() + 54 + 4 * ((kHeight - 1 - y) * kWidth + x);
            pixels[y * kWidth + x] = packColor(bgra[2], bgra[1], bgra[0]);
        }
    }
    return pixels;
}

class PictureProgramTest : public testing::Test {
  protected:
    // Written by relative path, so the working directory must already be the folder that
    // runProgram is given. folder_ is a member and therefore exists before this runs.
    void SetUp() override {
        writeFileBytes("target.bmp", bitmap24File(kWidth, kHeight, samplePixels()));
    }

    // Tells whether a run left something behind. Whatever is not a known input counts as output,
    // so a test's input files need names starting with "target", or one of the two exact names
    // below. The walk is not recursive: files inside sub go unnoticed.
    static bool anyOutput() {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match at the start alone, which makes it a prefix test.
            if (name.rfind("target", 0) != 0 && name != "blocker" && name != "sub") {
                return true;
            }
        }
        return false;
    }

    ScopedTempDir folder_;
};

struct RunFiles {
    ProgramResult result;
    std::vector<unsigned char> bitmap;
    std::string svg;
};

// For runs without --output, as it collects the default names out.bmp and out.svg.
RunFiles runAndCollect(const std::string& folder, const std::vector<std::string>& arguments) {
    // Braced initialisers are evaluated from left to right, so the program has run before the two
    // files are read. The order of the members in RunFiles matters for that reason.
    RunFiles run{runProgram(folder, arguments), readFileBytes("out.bmp"), readFileText("out.svg")};
    std::filesystem::remove("out.bmp");
    std::filesystem::remove("out.svg");
    return run;
}

TEST_F(PictureProgramTest, PngTargetsRunExactlyAsTheSameBitmap) {
    writeFileBytes("target-rgb8.png", encodePng(samplePixels().data(), kWidth, kHeight));
    writeFileBytes("target-rgba16.png", sampleAsRgba16Png());
    // Recognised by content, not by name.
    writeFileBytes("target-png-named.bmp", sampleAsRgba16Png());
    const RunFiles fromBitmap = runAndCollect(folder_.path(), {"target.bmp", "40", "--seed", "5"});
    // Checked with ASSERT because the loop below proves nothing without a good reference: two runs
    // failing alike would compare equal.
    ASSERT_EQ(fromBitmap.result.status, 0);
    ASSERT_FALSE(fromBitmap.result.out.empty());
    for (const char* name : {"target-rgb8.png", "target-rgba16.png", "target-png-named.bmp"}) {
        const RunFiles fromPng = runAndCollect(folder_.path(), {name, "40", "--seed", "5"});
        EXPECT_EQ(fromPng.result.status, 0) << name;
        EXPECT_EQ(fromPng.result.out, fromBitmap.result.out) << name;
        // Other text on standard error is allowed here; a refusal would contain "Cannot".
        EXPECT_EQ(fromPng.result.err.find("Cannot"), std::string::npos) << name;
        EXPECT_EQ(fromPng.bitmap, fromBitmap.bitmap) << name;
        EXPECT_EQ(fromPng.svg, fromBitmap.svg) << name;
    }
}

// A bitmap 2 pixels wide whose header declares the given depth, height and compression. A negative
// height means that the rows are stored top-down.
std::vector<unsigned char> withBits(std::uint16_t bits, std::int32_t height = 2,
                                    std::uint32_t compression = 0) {
    BitmapHeader header;
    header.width = 2;
    header.height = height;
    header.bitsPerPixel = bits;
    std::vector<unsigned char> bytes = bitmapHeaderBytes(header);
    // The compression field starts at byte 30, little-endian. Its low byte is enough for the small
    // codes used here, and is set after the header has been turned into bytes.
    bytes[30] = static_cast<unsigned char>(compression);
    // Sixteen zero bytes are the pixels of a 2 x 2 picture at 24 bits: two rows of 6 bytes, each
    // padded to 8.
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

TEST_F(PictureProgramTest, RefusedTargetsKeepTheLineAndSayWhyOnStandardError) {
    const std::string convert =
        "; save it as PNG, or convert it to a 24-bit BMP with -type TrueColor -alpha off\n";
    const std::vector<unsigned char> png = encodePng(samplePixels().data(), kWidth, kHeight);
    std::vector<unsigned char> badChecksum = png;
    // 8 bytes of signature, 4 of length, 4 of type and 13 of data put the checksum at byte 29. One
    // flipped bit is enough to make it wrong.
    badChecksum[29] ^= 1;  // the header chunk's checksum
    std::vector<unsigned char> hugePng = png;
    // The width is big-endian from byte 16: 00 00 00 0C becomes 7F 00 00 0C, which is 2130706444.
    // The header's checksum no longer fits either, yet the expected message is about the size, so
    // the size has to be judged first.
    hugePng[16] = 0x7F;  // 2 billion pixels wide
    JpegRecipe cmykRecipe;
    cmykRecipe.width = 8;
    cmykRecipe.height = 8;
    cmykRecipe.pixels = blockPicture(1, 1);
    cmykRecipe.cmyk = true;
    // The same picture in ordinary colour, so that the CMYK flag is what sets the two files apart.
    JpegRecipe photoRecipe = cmykRecipe;
    photoRecipe.cmyk = false;
    const std::vector<unsigned char> jpeg = jpegFile(photoRecipe);
    // The same pictures declaring more pixels than the default limit: 16385 x 16384.
    std::vector<unsigned char> overLimitPng = png;
    // Width 00 00 40 01 is 16385 and height 00 00 40 00 is 16384. Both sides stay below 32768, so
    // the pixel count is what refuses the picture: 268451840 is 16384 more than the limit.
    overLimitPng[16] = 0;
    overLimitPng[17] = 0;
    overLimitPng[18] = 0x40;
    overLimitPng[19] = 0x01;
    overLimitPng[20] = 0;
    overLimitPng[21] = 0;
    overLimitPng[22] = 0x40;
    overLimitPng[23] = 0;
    std::vector<unsigned char> overLimitJpeg = jpeg;
    // Starts after the two-byte start marker and looks for a baseline (C0) or progressive (C2)
    // frame. The bound keeps the furthest byte written, at + 8, inside the data.
    for (std::size_t at = 2; at + 9 < overLimitJpeg.size(); ++at) {
        // The start of frame: height, then width, big-endian, five bytes on.
        if (overLimitJpeg[at] == 0xFF &&
            (overLimitJpeg[at + 1] == 0xC0 || overLimitJpeg[at + 1] == 0xC2)) {
            // The marker takes two bytes, the segment length two and the sample precision one,
            // which puts the height at + 5 and the width at + 7. 0x4000 is 16384 and 0x4001 is
            // 16385.
            overLimitJpeg[at + 5] = 0x40;
            overLimitJpeg[at + 6] = 0x00;
            overLimitJpeg[at + 7] = 0x40;
            overLimitJpeg[at + 8] = 0x01;
            // Stops at the first frame, so that similar bytes further on are not overwritten.
            break;
        }
    }
    const std::string overLimit =
        "it declares 16385 x 16384 pixels (268451840 in all), more than the limit of 268435456; "
        "use --max-pixels 268451840 to allow it\n";
    struct Case {
        // Used as the file name and again inside the expected message. It has to start with
        // "target" for anyOutput to pass over the file.
        std::string name;
        std::vector<unsigned char> bytes;
        std::string reason;  // after "Cannot read <name>: "
    };
    // The run-length case has 8 bits as well, yet must be called compressed and not a palette
    // file. Cutting 30 bytes off the PNG takes away more than its 12-byte end chunk.
    const Case cases[] = {
        {"target-empty.png", {}, "the file is empty\n"},
        {"target-text.jpg",
         {'h', 'e', 'l', 'l', 'o'},
         "it is neither a BMP, a PNG nor a JPEG picture\n"},
        {"target-32.bmp", withBits(32), "32-bit BMP files are not read" + convert},
        {"target-8.bmp", withBits(8), "BMP files with a palette are not read" + convert},
        {"target-rle.bmp", withBits(8, 2, 1), "compressed BMP files are not read" + convert},
        {"target-top-down.bmp", withBits(24, -2),
         "BMP files with their rows stored top-down are not read" + convert},
        {"target-cut.png", std::vector<unsigned char>(png.begin(), png.end() - 30),
         "the PNG data ends early; the file is incomplete\n"},
        {"target-checksum.png", badChecksum, "the PNG data is damaged (IHDR: CRC error)\n"},
        {"target-huge.png", hugePng,
         "it declares 2130706444 x 9 pixels, more than the 32768 a side that strokes can reach\n"},
        {"target-over-limit.png", overLimitPng, overLimit},
        {"target-over-limit.jpg", overLimitJpeg, overLimit},
        {"target-cut.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.end() - 10),
         "the JPEG data ends early; the file is incomplete\n"},
        {"target-cmyk.jpg", jpegFile(cmykRecipe),
         "CMYK JPEG files are not read; save it as an RGB JPEG or as PNG\n"},
    };
    for (const Case& c : cases) {
        writeFileBytes(c.name, c.bytes);
        const ProgramResult result = runProgram(folder_.path(), {c.name, "30"});
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, kReadErrorLine) << c.name;
        // The whole of standard error is compared, so a second message would fail the test too.
        EXPECT_EQ(result.err, "Cannot read " + c.name + ": " + c.reason);
        EXPECT_FALSE(anyOutput()) << c.name;
    }
    // A folder and a missing path have no bytes to judge, but must give the same line on standard
    // output with a reason of their own.
    std::filesystem::create_directory("target-folder");
    const ProgramResult folder = runProgram(folder_.path(), {"target-folder", "30"});
    EXPECT_EQ(folder.out, kReadErrorLine);
    EXPECT_EQ(folder.err, "Cannot read target-folder: it is a folder, not a picture file\n");
    const ProgramResult missing = runProgram(folder_.path(), {"target-missing.png", "30"});
    EXPECT_EQ(missing.out, kReadErrorLine);
    EXPECT_EQ(missing.err, "Cannot read target-missing.png: the file does not exist\n");
    EXPECT_FALSE(anyOutput());
}

TEST_F(PictureProgramTest, OutputsAreTheFilesNamedInTheFormatsTheirExtensionsName) {
    std::filesystem::create_directory("sub");
    struct Case {
        std::vector<std::string> outputs;
        // With no --output the two default files are expected; once a path is named, the defaults
        // must not appear.
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{}, {"out.bmp", "out.svg"}},
        {{"a.png"}, {"a.png"}},
        {{"b.svg", "sub/c.BMP", "sub/d.png"}, {"b.svg", "sub/c.BMP", "sub/d.png"}},
    };
    const RunFiles reference = runAndCollect(folder_.path(), {"target.bmp", "25", "--seed", "3"});
    // 54 + 4 * 12 * 9 = 486 bytes. pixelsOfBitmap32 reads that far without checking, so a shorter
    // file must end the test here.
    ASSERT_EQ(reference.bitmap.size(), 54u + 4 * kWidth * kHeight);
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"target.bmp", "25", "--seed", "3"};
        for (const std::string& output : c.outputs) {
            arguments.insert(arguments.end(), {"--output", output});
        }
        const ProgramResult result = runProgram(folder_.path(), arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, reference.result.out);
        for (const std::string& path : c.written) {
            // The comparison is case-sensitive, so "sub/c.BMP" reaches the last branch and is
            // compared as a bitmap.
            const std::string extension = path.substr(path.size() - 4);
            if (extension == ".svg") {
                EXPECT_EQ(readFileText(path), reference.svg) << path;
            } else if (extension == ".png") {
                // A PNG's bytes cannot be held against the bitmap's, so the decoded pixels are,
                // both with the top row first.
                const Decoded png = decodeFile(path);
                EXPECT_EQ(png.width, kWidth) << path;
                EXPECT_EQ(png.pixels, pixelsOfBitmap32(reference.bitmap)) << path;
            } else {
                EXPECT_EQ(readFileBytes(path), reference.bitmap) << path;
            }
            // With the expected files gone, anything anyOutput still finds in the folder is a file
            // nobody asked for.
            std::filesystem::remove(path);
        }
        EXPECT_FALSE(anyOutput());
    }
}

TEST_F(PictureProgramTest, OutputMistakesAreOneLineBeforeAnythingRuns) {
    std::filesystem::create_directory("sub");
    // A plain file where a path wants a folder, which makes "blocker/a.png" impossible to write.
    writeFileBytes("blocker", {'x'});
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string errStart;
    };
    // Faults in the arguments are told on standard output, folders that cannot be written on
    // standard error. The "./sub/../sub" case needs paths compared by the file they lead to, not
    // by spelling. In the last case a.svg could be written, but must not be there after the
    // refusal.
    const Case cases[] = {
        {{"--output", "a.gif"}, "--output needs a path ending in .bmp, .svg or .png: a.gif\n", ""},
        {{"--output", "a"}, "--output needs a path ending in .bmp, .svg or .png: a\n", ""},
        {{"--output"}, "--output needs a path ending in .bmp, .svg or .png\n", ""},
        {{"--output", "a.png", "--output", "a.png"},
         "--output names the same file twice: a.png\n",
         ""},
        {{"--output", "sub/a.png", "--output", "./sub/../sub/a.png"},
         "--output names the same file twice: ./sub/../sub/a.png\n",
         ""},
        {{"--output", "missing/a.png"},
         "",
         "Cannot write missing/a.png: the folder missing cannot be written ("},
        {{"--output", "a.svg", "--output", "blocker/a.png"},
         "",
         "Cannot write blocker/a.png: the folder blocker cannot be written ("},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"target.bmp", "50"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult result = runProgram(folder_.path(), arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.back();
        EXPECT_EQ(result.out, c.out) << c.arguments.back();  // no progress line: no search
        // An empty errStart matches any text, so for those cases the newline count below is what
        // shows that no line was written.
        EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'),
                  c.errStart.empty() ? 0 : 1)
            << result.err;
        EXPECT_FALSE(anyOutput()) << c.arguments.back();
    }
}

TEST_F(PictureProgramTest, MaxSideShrinksLargerTargetsKeepingTheirShape) {
    struct Case {
        std::vector<std::string> option;
        std::int32_t width;
        std::int32_t height;
    };
    // The longer side becomes the given number and the other follows in proportion, rounded but at
    // least 1: for a side of 4, 9 * 4 / 12 = 3; for a side of 1, 0.75 gives 1. The "=" spelling
    // must work like the two-word one.
    const Case cases[] = {
        {{}, 12, 9},
        {{"--max-side", "6"}, 6, 5},  // 4.5 rounds up
        {{"--max-side=4"}, 4, 3},
        {{"--max-side", "12"}, 12, 9},   // fits already
        {{"--max-side", "500"}, 12, 9},  // never enlarged
        {{"--max-side", "1"}, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"target.bmp", "0"};
        arguments.insert(arguments.end(), c.option.begin(), c.option.end());
        const ProgramResult result = runProgram(folder_.path(), arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(bitmapSize("out.bmp"), std::make_pair(c.width, c.height));
        EXPECT_NE(readFileText("out.svg").find("width=\"" + std::to_string(c.width) + "\""),
                  std::string::npos);
        // Removed so that the next case reads its own files, and so that the refusals below start
        // from a folder without outputs.
        std::filesystem::remove("out.bmp");
        std::filesystem::remove("out.svg");
    }
    // Zero, a negative number, no number, and one more than the largest signed 32-bit value.
    for (const char* wrong : {"0", "-3", "x", "2147483648"}) {
        const ProgramResult result =
            runProgram(folder_.path(), {"target.bmp", "0", "--max-side", wrong});
        EXPECT_EQ(result.status, 1) << wrong;
        EXPECT_EQ(result.out, "--max-side needs a whole number of pixels from 1 to 2147483647\n");
        EXPECT_FALSE(anyOutput());
    }
}

}  // namespace

}  // namespace strandel
