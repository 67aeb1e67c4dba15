// A limit on the processes of a user (ulimit -u, prlimit --nproc) counts threads
// too: the default thread count gives way to what can be started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "strandel/strandel.h"
#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

TEST(ProcessLimit, DefaultThreadCountGivesWayWithANoteAChosenOneIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the program as a user with no other processes";
    }
    // The program's own process, its key watcher and a thread or two more, as the
    // kernel counts them.
    constexpr std::uint64_t kProcesses = 3;
    const std::int32_t defaultCount = automaticThreadCount();
    if (defaultCount < 4) {
        GTEST_SKIP() << "the default thread count here is " << defaultCount;
    }
    ScopedTempDir folder;
    chmod(folder.path().c_str(), 0777);
    writeTarget("target.bmp", patternedPicture(24, 18, 5));
    ASSERT_EQ(
        runProgram(folder.path(), {"target.bmp", "300", "--seed", "4", "--threads", "1"}).status,
        0);
    const std::vector<unsigned char> oneThreadBitmap = readFileBytes("out.bmp");
    const std::string oneThreadSvg = readFileText("out.svg");

    ChildLimits limits;
    limits.processes = kProcesses;
    // A user no one is: none of its processes run elsewhere.
    limits.userId = 3000000000u + static_cast<std::uint32_t>(getpid() % 100000);
    const ProgramResult limited =
        runProgramConfined(folder.path(), {"target.bmp", "300", "--seed", "4"}, limits);
    EXPECT_EQ(limited.status, 0) << limited.err;
    int threads = 0;
    int wanted = 0;
    const std::size_t instead = limited.err.find(" instead of ");
    ASSERT_NE(instead, std::string::npos) << limited.err;
    ASSERT_EQ(std::sscanf(limited.err.c_str(), "Note: searching on %d thread", &threads), 1);
    ASSERT_EQ(std::sscanf(limited.err.c_str() + instead, " instead of %d,", &wanted), 1);
    EXPECT_EQ(wanted, defaultCount);
    EXPECT_LT(threads, defaultCount);
    EXPECT_NE(limited.err.find("--seed 4, " + std::to_string(threads) + " thread"),
              std::string::npos)
        << limited.err;
    EXPECT_EQ(readFileBytes("out.bmp"), oneThreadBitmap);
    EXPECT_EQ(readFileText("out.svg"), oneThreadSvg);

    const ProgramResult chosen =
        runProgramConfined(folder.path(), {"target.bmp", "300", "--threads", "8"}, limits);
    EXPECT_EQ(chosen.status, 1);
    EXPECT_EQ(chosen.out, "Error starting the search threads.\n");
}

}  // namespace

}  // namespace strandel
