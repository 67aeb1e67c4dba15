// The outputs written on a disk that fills up part way: the previous pair must
// stay whole, no temporary may stay behind, and the message must say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/outputs.h"
#include "platform/files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Room left on the simulated disk, shared by every file written to it.
std::size_t diskRoom = 0;

// Lets bytes through until the room is used up; the write that meets the end
// puts what still fits on the disk and fails with ENOSPC, as a full disk does.
int writeUntilFull(FileStep step, const char* /*path*/, std::size_t& size) {
    if (step != FileStep::write) {
        return 0;
    }
    const std::size_t fits = std::min(size, diskRoom);
    diskRoom -= fits;
    const bool full = fits < size;
    size = fits;
    return full ? ENOSPC : 0;
}

// Sends every write to a disk with `room` bytes free while it lives.
class FullDisk {
  public:
    explicit FullDisk(std::size_t room) {
        diskRoom = room;
        fileStepHook = writeUntilFull;
    }
    ~FullDisk() { fileStepHook = nullptr; }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

const std::vector<OutputFile> kPair = {{"out.bmp", OutputFormat::bitmap},
                                       {"out.svg", OutputFormat::svg}};

// A flat picture of `size` x `size` pixels and a drawing of `curveCount` curves.
bool writePair(std::int32_t size, std::int32_t curveCount, PackedColor color) {
    const std::vector<PackedColor> pixels(static_cast<std::size_t>(size) * size, color);
    const std::vector<Curve> curves(curveCount, Curve{1, 2, 30, 40, 5, 60, 0x123456});
    return writeOutputs(kPair, {pixels.data(), size, size, color, curves.data(), curves.size()});
}

std::size_t bitmapSize(std::int32_t size) {
    return 54 + 4 * static_cast<std::size_t>(size) * size;
}

std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FullDisk, PreviousPairSurvivesWholeAndTheMessageSaysWhy) {
    struct Case {
        std::size_t room;
        const char* failedFile;
    };
    // The bitmap of 64 x 64 pixels is written first, the drawing of 500 curves after it.
    const Case cases[] = {
        {0, "out.bmp"},
        {54, "out.bmp"},
        {bitmapSize(64) - 1, "out.bmp"},
        {bitmapSize(64), "out.svg"},
        {bitmapSize(64) + 100, "out.svg"},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        ASSERT_TRUE(writePair(3, 1, 0x111111));
        const std::vector<unsigned char> previousBitmap = readFileBytes("out.bmp");
        const std::vector<unsigned char> previousSvg = readFileBytes("out.svg");
        testing::internal::CaptureStderr();
        bool written = true;
        {
            FullDisk disk(c.room);
            written = writePair(64, 500, 0x222222);
        }
        const std::string message = testing::internal::GetCapturedStderr();
        const std::string context = "room " + std::to_string(c.room);
        EXPECT_FALSE(written) << context;
        EXPECT_EQ(message,
                  "Error writing " + std::string(c.failedFile) + ": No space left on device\n")
            << context;
        EXPECT_TRUE(readFileBytes("out.bmp") == previousBitmap) << context;
        EXPECT_TRUE(readFileBytes("out.svg") == previousSvg) << context;
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"out.bmp", "out.svg"})) << context;
    }
}

TEST(FullDisk, PairThatJustFitsIsTheSameAsOnAnyDisk) {
    ScopedTempDir folder;
    ASSERT_TRUE(writePair(64, 500, 0x222222));
    const std::vector<unsigned char> bitmap = readFileBytes("out.bmp");
    const std::vector<unsigned char> svg = readFileBytes("out.svg");
    ASSERT_TRUE(writePair(3, 1, 0x111111));
    {
        FullDisk disk(bitmap.size() + svg.size());
        EXPECT_TRUE(writePair(64, 500, 0x222222));
    }
    EXPECT_TRUE(readFileBytes("out.bmp") == bitmap);
    EXPECT_TRUE(readFileBytes("out.svg") == svg);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"out.bmp", "out.svg"}));
}

}  // namespace

}  // namespace strandel
