// A stop request that comes before the first iteration has run keeps the files
// that are there: the flat starting picture would only replace them with less.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

TEST(EarlyStop, StopWhileTheTargetLoadsWritesNothingAndSaysSo) {
    ScopedTempDir folder;
    writeTarget("picture.bmp", patternedPicture(8, 6, 3));
    const std::vector<unsigned char> picture = readFileBytes("picture.bmp");
    writeFileBytes("out.bmp", {'o', 'l', 'd'});
    writeFileBytes("out.svg", {'o', 'l', 'd'});
    // The target is a pipe: the program waits in its open until the test writes,
    // with its stop handlers in place by then.
    ASSERT_EQ(mkfifo("target.bmp", 0600), 0);
    RunningProgram run(folder.path(), {"target.bmp", "100000", "--frames", "f%d.svg"});
    const int target = open("target.bmp", O_WRONLY);
    ASSERT_GE(target, 0);
    run.signal(SIGINT);
    ASSERT_EQ(write(target, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
    close(target);
    const FinishedProgram result = run.finish();
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Interrupted after 0 of 100000 iterations"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("wrote nothing. The files there are kept as they were."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFileText("out.bmp"), "old");
    EXPECT_EQ(readFileText("out.svg"), "old");
    EXPECT_FALSE(fileExists("f0.svg"));
}

}  // namespace

}  // namespace strandel
