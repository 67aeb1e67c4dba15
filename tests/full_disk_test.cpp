// Output writes on a disk that fills up part way: the previous file must stay
// whole, no temporary file may stay behind, and the message must say why.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver/outputs.h"
#include "platform/replace_file.h"
#include "tests/test_support.h"

namespace {

// Room left on the simulated disk, shared by every stream it opens.
std::size_t diskRoom = 0;

// Passes bytes on to the real file until the room is used up. The write that
// meets the end of the room puts what still fits on the disk and fails with
// ENOSPC, which is where the C library's retries on a full disk end too (for
// these streams it takes any short count as a failure at once).
ssize_t writeUntilFull(void* cookie, const char* bytes, std::size_t size) {
    const std::size_t fits = std::min(size, diskRoom);
    diskRoom -= fits;
    const std::size_t written = std::fwrite(bytes, 1, fits, static_cast<std::FILE*>(cookie));
    if (written < size) {
        errno = ENOSPC;
    }
    return static_cast<ssize_t>(written);
}

int closeFile(void* cookie) {
    return std::fclose(static_cast<std::FILE*>(cookie));
}

std::FILE* openOnFullDisk(const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) {
        return nullptr;
    }
    return fopencookie(file, mode, {nullptr, writeUntilFull, nullptr, closeFile});
}

// Sends the writers' streams to a disk with `room` bytes free while it lives.
class FullDisk {
  public:
    explicit FullDisk(std::size_t room) : previous_(openOutputStream) {
        diskRoom = room;
        openOutputStream = openOnFullDisk;
    }
    ~FullDisk() { openOutputStream = previous_; }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    OpenOutputStream previous_;
};

std::vector<PackedColor> flatPicture(std::int32_t width, std::int32_t height, PackedColor color) {
    return std::vector<PackedColor>(static_cast<std::size_t>(width) * height, color);
}

bool writeBitmap(std::int32_t size, PackedColor color) {
    const std::vector<PackedColor> pixels = flatPicture(size, size, color);
    return writeOutputs({{"out.bmp", OutputFormat::bitmap}},
                        {pixels.data(), size, size, color, nullptr, 0});
}

bool writeCurves(std::int32_t count, PackedColor background) {
    const std::vector<Curve> curves(count, Curve{1, 2, 30, 40, 5, 60, 0x123456});
    const std::vector<PackedColor> pixels = flatPicture(64, 64, background);
    return writeOutputs({{"out.svg", OutputFormat::svg}},
                        {pixels.data(), 64, 64, background, curves.data(), curves.size()});
}

struct WriteCase {
    const char* file;
    std::function<bool()> writeFirst;  // the file a snapshot left
    std::function<bool()> writeNext;   // the write that meets the full disk
    std::size_t room;
};

TEST(FullDisk, PreviousFileSurvivesWholeAndTheMessageSaysWhy) {
    // Small files reach the disk only when the stream is closed, large ones while
    // they are written; the cases cover both, with no room and with one byte short.
    const WriteCase cases[] = {
        {"out.bmp", [] { return writeBitmap(3, 0x111111); },
         [] { return writeBitmap(2, 0x222222); }, 0},
        {"out.bmp", [] { return writeBitmap(3, 0x111111); },
         [] { return writeBitmap(2, 0x222222); }, 54 + 4 * 4 - 1},
        {"out.bmp", [] { return writeBitmap(3, 0x111111); },
         [] { return writeBitmap(64, 0x222222); }, 54},
        {"out.bmp", [] { return writeBitmap(64, 0x111111); },
         [] { return writeBitmap(64, 0x222222); }, 54 + 4 * 64 * 64 - 1},
        {"out.svg", [] { return writeCurves(1, 0x111111); },
         [] { return writeCurves(2, 0x222222); }, 0},
        {"out.svg", [] { return writeCurves(1, 0x111111); },
         [] { return writeCurves(500, 0x222222); }, 100},
    };
    for (const WriteCase& c : cases) {
        ScopedTempDir folder;
        ASSERT_TRUE(c.writeFirst());
        const std::vector<unsigned char> previous = readFileBytes(c.file);
        testing::internal::CaptureStderr();
        bool written = true;
        {
            FullDisk disk(c.room);
            written = c.writeNext();
        }
        const std::string message = testing::internal::GetCapturedStderr();
        const std::string context = std::string(c.file) + " with room " + std::to_string(c.room);
        EXPECT_FALSE(written) << context;
        EXPECT_EQ(message, "Error writing " + std::string(c.file) + ": No space left on device\n")
            << context;
        EXPECT_EQ(readFileBytes(c.file), previous) << context;
        EXPECT_FALSE(fileExists(std::string(c.file) + ".tmp")) << context;
    }
}

TEST(FullDisk, WriteThatJustFitsIsTheSameAsOnAnyDisk) {
    ScopedTempDir folder;
    ASSERT_TRUE(writeBitmap(64, 0x222222));
    const std::vector<unsigned char> expected = readFileBytes("out.bmp");
    ASSERT_TRUE(writeBitmap(3, 0x111111));
    {
        FullDisk disk(expected.size());
        EXPECT_TRUE(writeBitmap(64, 0x222222));
    }
    EXPECT_EQ(readFileBytes("out.bmp"), expected);
    EXPECT_FALSE(fileExists("out.bmp.tmp"));
}

}  // namespace
