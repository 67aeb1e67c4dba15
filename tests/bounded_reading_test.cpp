// Files that are not pictures, or far longer than their pictures, are read no
// further than their first bytes or the picture their header declares: a run
// within a small address space tells them apart as quickly as any file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "files/png.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Far less than any of the files below, and plenty for a one-thread run on a
// small picture.
constexpr std::uint64_t kAddressSpace = std::uint64_t{256} << 20;
constexpr off_t kHugeLength = off_t{2} << 30;

// `head` followed by zeros up to `length` bytes, which take no room on disk.
void writeSparse(const std::string& path, const std::vector<unsigned char>& head, off_t length) {
    writeFileBytes(path, head);
    ASSERT_EQ(truncate(path.c_str(), length), 0);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space, so no limit can be set under them.
TEST(BoundedReading, HugeFilesAreToldApartByTheirFirstBytesOrReadOnlyAsFarAsTheirPicture) {
    ScopedTempDir folder;
    const Image picture = patternedPicture(6, 4, 2);
    writeTarget("small.bmp", picture);
    const std::vector<unsigned char> bitmap = readFileBytes("small.bmp");
    const std::vector<unsigned char> png =
        encodePng(picture.pixels.data(), picture.width, picture.height);
    struct Case {
        const char* name;
        std::vector<unsigned char> head;  // then zeros to 2 GiB; none for /dev/zero
        int status;
        const char* error;  // the start of standard error
    };
    const Case cases[] = {
        {"/dev/zero", {}, 1, "Cannot read /dev/zero: it is neither a BMP, a PNG nor a JPEG"},
        {"zeros.bin", {0}, 1, "Cannot read zeros.bin: it is neither a BMP, a PNG nor a JPEG"},
        {"long.bmp", bitmap, 0, "Target long.bmp: 6 x 4 pixels"},
        {"long.png", png, 0, "Target long.png: 6 x 4 pixels"},
    };
    for (const Case& c : cases) {
        if (!c.head.empty()) {
            writeSparse(c.name, c.head, kHugeLength);
        }
        const ProgramResult result =
            runProgramWithin(folder.path(), {c.name, "0", "--threads", "1"}, kAddressSpace);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.name << ": " << result.err;
    }
}
#endif

}  // namespace

}  // namespace strandel
