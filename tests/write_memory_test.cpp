// Outputs are made a block at a time as they are written: a run whose search
// takes most of what an address-space limit allows still writes them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/png.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, so no limit can be set under them.
TEST(WriteMemory, ManyLargeOutputsAreWrittenWithinTheMemoryTheSearchLeaves) {
    ScopedTempDir folder;
    // A run of this picture needs about 56 MiB of address space on Debian 12;
    // eight bitmaps held whole would need 32 more.
    constexpr std::uint64_t kAddressSpace = std::uint64_t{72} << 20;
    writeTarget("target.bmp", patternedPicture(1024, 1024, 3));
    std::vector<std::string> arguments = {"target.bmp", "3", "--seed", "2", "--threads", "1"};
    for (int i = 0; i < 8; ++i) {
        arguments.push_back("--output");
        arguments.push_back("out" + std::to_string(i) + ".bmp");
    }
    arguments.insert(arguments.end(), {"--output", "out.png", "--output", "out.svg"});
    const ProgramResult result = runProgramWithin(folder.path(), arguments, kAddressSpace);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto drawing = parseSvg(readFileText("out.svg"));
    ASSERT_TRUE(drawing.has_value());
    const Image picture = replayDrawing(*drawing);
    for (int i = 0; i < 8; ++i) {
        const auto bitmap = decodeBitmap32(readFileBytes("out" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(bitmap.has_value()) << i;
        EXPECT_TRUE(bitmap->pixels == picture.pixels) << i;
    }
    const std::vector<unsigned char> png = readFileBytes("out.png");
    const DecodedPicture decoded = decodePng(png.data(), png.size(), {1 << 20, 1024});
    EXPECT_TRUE(decoded.image.pixels == picture.pixels);
}
#endif

}  // namespace

}  // namespace strandel
