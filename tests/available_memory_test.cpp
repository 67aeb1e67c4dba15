// The memory a process can have, read from a system laid out in a folder.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/memory_linux.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

void layOut(const std::string& root, const Files& files) {
    for (const auto& [path, text] : files) {
        // Joined as strings because the listed paths begin with a slash: the path operator / would
        // drop the root and point at the real system.
        const std::filesystem::path full = root + path;
        std::filesystem::create_directories(full.parent_path());
        // The temporary stream closes at the end of the statement, so the text is written out
        // before anything reads it.
        std::ofstream(full) << text;
    }
}

// 2000000 kB available is 2048000000 bytes, more than any group in the cases leaves, so there the
// group decides the result.
const std::string kMeminfo = "MemTotal:       24000000 kB\nMemAvailable:    2000000 kB\n";
const std::string kVersion2Mount =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
// The memory mount shows the hierarchy from /x down, so the group /x/y is found at
// /sys/fs/cgroup/memory/y.
const std::string kVersion1Mount =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "35 31 0:32 /x /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

TEST(AvailableMemory, TheLeastOfWhatTheSystemAndEveryGroupAboveLeave) {
    struct Case {
        const char* what;
        Files files;
        std::uint64_t expected;
    };
    // Room is the limit less usage, with inactive file cache not counted as used: 500000000 -
    // (100000000 - 20000000) = 420000000. With a parent, the smaller room counts: 300000000 -
    // 250000000 = 50000000 against the child's 400000000. Usage above the limit must give 0, not a
    // wrapped unsigned value. The version 1 case gives 200000000 - (60000000 - 10000000) =
    // 150000000, its root's huge limit leaving far more. With nothing to read, the answer is
    // UINT64_MAX.
    const Case cases[] = {
        {"no control group", {{"/proc/meminfo", kMeminfo}}, 2000000ull * 1024},
        {"nothing known", {}, UINT64_MAX},
        {"a version 2 group: its limit less what it holds beyond reclaimable cache",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/a/b\n"},
          {"/proc/self/mountinfo", kVersion2Mount},
          {"/sys/fs/cgroup/a/b/memory.max", "500000000\n"},
          {"/sys/fs/cgroup/a/b/memory.current", "100000000\n"},
          {"/sys/fs/cgroup/a/b/memory.stat", "anon 80000000\ninactive_file 20000000\n"},
          {"/sys/fs/cgroup/a/memory.max", "max\n"},
          {"/sys/fs/cgroup/a/memory.current", "400000000\n"}},
         420000000},
        {"a version 2 parent with less room",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/a/b\n"},
          {"/proc/self/mountinfo", kVersion2Mount},
          {"/sys/fs/cgroup/a/b/memory.max", "500000000\n"},
          {"/sys/fs/cgroup/a/b/memory.current", "100000000\n"},
          {"/sys/fs/cgroup/a/memory.max", "300000000\n"},
          {"/sys/fs/cgroup/a/memory.current", "250000000\n"}},
         50000000},
        {"a version 2 group over its limit",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/a\n"},
          {"/proc/self/mountinfo", kVersion2Mount},
          {"/sys/fs/cgroup/a/memory.max", "300000000\n"},
          {"/sys/fs/cgroup/a/memory.current", "310000000\n"}},
         0},
        {"a version 1 group below the mount's root",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "5:cpu,cpuacct:/x/y\n4:memory:/x/y\n0::/\n"},
          {"/proc/self/mountinfo", kVersion1Mount},
          {"/sys/fs/cgroup/memory/y/memory.limit_in_bytes", "200000000\n"},
          {"/sys/fs/cgroup/memory/y/memory.usage_in_bytes", "60000000\n"},
          {"/sys/fs/cgroup/memory/y/memory.stat", "cache 1\ntotal_inactive_file 10000000\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "900000000\n"}},
         150000000},
        {"a version 1 group the container does not show: its root's limit",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "4:memory:/elsewhere/6e98a5\n"},
          {"/proc/self/mountinfo", kVersion1Mount},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "1000000000\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "100000000\n"}},
         900000000},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that files of one case cannot turn up in the next.
        ScopedTempDir root;
        layOut(root.path(), c.files);
        EXPECT_EQ(availableMemoryBytesFromFiles(root.path()), c.expected) << c.what;
    }
}

TEST(AvailableMemory, LeavesNoMoreThanTheAddressSpaceLimitAllows) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    std::uint64_t mapped = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        // Reads word by word up to the VmSize label, whose value follows in kB. If the label is
        // missing the stream has failed, mapped stays 0 and the assertion below stops the test.
        while (status >> key && key != "VmSize:") {
        }
        status >> mapped;
        mapped *= 1024;
    }
    ASSERT_GT(mapped, 0u);
    // 256 MiB, 268435456 bytes, left between what is mapped now and the lowered limit.
    constexpr std::uint64_t kRoom = std::uint64_t{256} << 20;
    // A soft limit cannot be set above the hard one, so the test is skipped where the hard limit
    // leaves less than this room.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < mapped + kRoom) {
        GTEST_SKIP() << "the hard address-space limit is too low to try";
    }
    rlimit lowered = saved;
    // Only the soft limit is lowered, as a process without privileges could not raise the hard one
    // again.
    lowered.rlim_cur = mapped + kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    const std::uint64_t available = availableMemoryBytes();
    // Restored before the checks, so neither their failure messages nor later tests run under the
    // lowered limit.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_LE(available, kRoom);
    // The lower bound is loose because the process may map more memory between reading VmSize and
    // asking; it still rules out an answer of zero.
    EXPECT_GT(available, kRoom / 2);
}

}  // namespace

}  // namespace strandel
