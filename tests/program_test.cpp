/*
 * Runs the whole program on small bitmaps and compares its exit status, its two output streams and
 * the files it leaves. The fixture writes a fresh 5 x 4 target for each test, and runProgram
 * starts the program in the fixture's folder. The tests use relative names for the same files, so
 * they rely on that folder being the current directory. Expected pictures come from the project's
 * own encoders, and messages are compared as literal text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "files/bitmap.h"
#include "files/svg.h"
#include "search/average_color.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Goes to standard output for every refused target below; the particular reason goes to standard
// error.
const char* const kReadErrorLine =
    "Error reading image file. Make sure it exists and is a valid 24-bit bitmap.\n";

// Gives 20 different colours with each channel within 0 to 255: for the last, i = 19, they are
// 228, 122 and 551 % 256 = 39.
std::vector<PackedColor> samplePixels() {
    std::vector<PackedColor> pixels;
    for (int i = 0; i < 5 * 4; ++i) {
        pixels.push_back(packColor(i * 12, 255 - i * 7, (i * 29) % 256));
    }
    return pixels;
}

// `folder_` is constructed before SetUp() runs, so the target is written once the folder exists.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override { writeFileBytes("target.bmp", bitmap24File(5, 4, samplePixels())); }

    // True if even one of the pair is there, so that EXPECT_FALSE rules out both.
    bool outputsExist() const { return fileExists("out.bmp") || fileExists("out.svg"); }

    ScopedTempDir folder_;
};

TEST_F(ProgramTest, FailuresPrintOneLineWriteNothingAndExitOne) {
    // Only a header is written, with no palette or pixels: the bit depth alone has to be enough
    // for the refusal.
    BitmapHeader eightBits;
    eightBits.bitsPerPixel = 8;
    writeFileBytes("eight.bmp", bitmapHeaderBytes(eightBits));
    // 2^31 - 2^17 pixels in 54 bytes: refused before anything is allocated.
    BitmapHeader huge;
    // Only the width is over the limit of 32768. The product, 2147385345, still fits a signed
    // 32-bit integer, so a check for overflow alone would let it pass.
    huge.width = 65535;
    huge.height = 32767;
    writeFileBytes("huge.bmp", bitmapHeaderBytes(huge));
    // Mistakes in the options are told on standard output alone, with standard error empty; a
    // refused target writes to both.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;  // the reason a target is refused, beside the specified line
    } cases[] = {
        {{}, "Usage: Strandel <target bitmap> [iteration count]\n", ""},
        {{"missing.bmp"}, kReadErrorLine, "Cannot read missing.bmp: the file does not exist\n"},
        {{""}, kReadErrorLine, "Cannot read the target: its path is empty\n"},
        {{"eight.bmp", "0"},
         kReadErrorLine,
         "Cannot read eight.bmp: BMP files with a palette are not read; save it as PNG, or "
         "convert it to a 24-bit BMP with -type TrueColor -alpha off\n"},
        {{"huge.bmp", "0"},
         kReadErrorLine,
         "Cannot read huge.bmp: it declares 65535 x 32767 pixels, more than the 32768 a side that "
         "strokes can reach\n"},
        {{"target.bmp", "3", "--seed", "x"},
         "--seed needs a whole number from 0 to 4294967295\n",
         ""},
        {{"target.bmp", "--colour"}, "Unknown option: --colour (see --help)\n", ""},
        // What the user typed is shown with its control characters escaped.
        {{"target.bmp", "--\x1b[2J"}, "Unknown option: --\\x1B[2J (see --help)\n", ""},
        {{"target.bmp", "--output", "a\x1b]0;title\x07.txt"},
         "--output needs a path ending in .bmp, .svg or .png: a\\x1B]0;title\\x07.txt\n",
         ""},
    };
    for (const auto& c : cases) {
        const ProgramResult result = runProgram(folder_.path(), c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(outputsExist());
    }
}

TEST_F(ProgramTest, HelpExitsZeroWithoutFiles) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"target.bmp", "--help"}}) {
        const ProgramResult result = runProgram(folder_.path(), arguments);
        EXPECT_EQ(result.status, 0);
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the usage line.
        EXPECT_EQ(result.out.rfind("Usage: Strandel <target bitmap> [iteration count]\n", 0), 0u);
        EXPECT_NE(result.out.find("--seed N"), std::string::npos);
        EXPECT_FALSE(outputsExist());
    }
}

// A count of 0, a negative one and one that is not a number all mean no iterations, and further
// arguments after the count change nothing.
TEST_F(ProgramTest, NoIterationsWriteTheFlatAveragePicture) {
    const std::vector<PackedColor> pixels = samplePixels();
    const PackedColor average = averageColor(pixels.data(), 5, 4);
    const std::vector<PackedColor> flat(pixels.size(), average);
    const std::vector<unsigned char> expectedBitmap = encodeBitmap32(flat.data(), 5, 4);
    // No strokes, so the drawing holds just the background in the average colour.
    const std::string expectedSvg = encodeSvg(nullptr, 0, average, 5, 4);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"target.bmp", "0"}, std::vector<std::string>{"target.bmp", "-5"},
          std::vector<std::string>{"target.bmp", "letters"},
          std::vector<std::string>{"target.bmp", "0", "12", "extra"}}) {
        const ProgramResult result = runProgram(folder_.path(), arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFileBytes("out.bmp"), expectedBitmap);
        EXPECT_EQ(readFileText("out.svg"), expectedSvg);
        // Removed so that the next round cannot pass on files left by this one.
        std::filesystem::remove("out.bmp");
        std::filesystem::remove("out.svg");
    }
}

// A folder where an output goes is found before the search, not at its end.
TEST_F(ProgramTest, OutputThatCannotBeWrittenNamesTheFileAndExitsOne) {
    // A folder of that name stands where the picture should go, which no file can replace.
    std::filesystem::create_directory("out.bmp");
    const ProgramResult result = runProgram(folder_.path(), {"target.bmp", "0", "--quiet"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot write out.bmp: it is a folder\n");
    // The pair is replaced together or not at all.
    EXPECT_FALSE(fileExists("out.svg"));
}

}  // namespace

namespace {

// Pixel data that ends early is read all the same, the rows after it repeating
// the last one read, and the user is told how much the file holds.
TEST_F(ProgramTest, BitmapWhoseDataEndsEarlyIsRunWithAWarningNamingTheRows) {
    std::vector<unsigned char> cut = bitmap24File(5, 4, samplePixels());
    // A row is 5 * 3 = 15 bytes, padded to 16. Of the 118 bytes of the full file 75 remain, and
    // the 5 bytes of the second row do not make it count: the warning says 1 of 4.
    cut.resize(54 + 16 + 5);  // one whole row of 16 bytes, and a few of the next
    writeFileBytes("cut.bmp", cut);
    BitmapHeader declared;
    // Both sides are within the limit, so unlike huge.bmp this header is accepted; with no pixel
    // data after it, 0 of 2000 rows are found.
    declared.width = 3000;
    declared.height = 2000;
    writeFileBytes("header.bmp", bitmapHeaderBytes(declared));
    const struct {
        const char* name;
        const char* warning;
    } cases[] = {
        {"cut.bmp",
         "Warning: the pixel data of cut.bmp ends after 1 of the 4 rows it declares; the rows "
         "after repeat the last one read\n"},
        {"header.bmp",
         "Warning: the pixel data of header.bmp ends after 0 of the 2000 rows it declares; the "
         "rows after repeat the last one read\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = runProgram(folder_.path(), {c.name, "0", "--threads", "1"});
        EXPECT_EQ(result.status, 0) << c.name;
        // Only the beginning is compared, so other notes may follow the warning.
        EXPECT_EQ(result.err.rfind(c.warning, 0), 0u) << result.err;
        EXPECT_TRUE(outputsExist()) << c.name;
    }
}

}  // namespace

}  // namespace strandel
