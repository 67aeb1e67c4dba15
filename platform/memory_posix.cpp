#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/memory.h"
#include "platform/memory_linux.h"

namespace strandel {

namespace {

constexpr std::uint64_t kUnknown = UINT64_MAX;

// The number after `key` on the line that starts with it, as in /proc/meminfo
// ("MemAvailable:   24106504 kB") and a control group's memory.stat.
std::optional<std::uint64_t> numberAfterKey(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            std::istringstream rest(line.substr(key.size()));
            std::uint64_t value = 0;
            if (rest >> value) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// The number a control group file holds; nothing for "max" (no limit) or no file.
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (file >> value) {
        return value;
    }
    return std::nullopt;
}

std::uint64_t kibibytesAfterKey(const std::string& path, const std::string& key) {
    const std::optional<std::uint64_t> kib = numberAfterKey(path, key);
    return kib.has_value() && *kib < kUnknown / 1024 ? *kib * 1024 : kUnknown;
}

// The names one version of control groups gives its files.
struct CgroupFiles {
    const char* limit;
    const char* usage;
    const char* inactiveFile;  // page cache the kernel can take back under pressure
};
constexpr CgroupFiles kCgroup2Files{"memory.max", "memory.current", "inactive_file "};
constexpr CgroupFiles kCgroup1Files{"memory.limit_in_bytes", "memory.usage_in_bytes",
                                    "total_inactive_file "};

// What the limit of the group in `folder` leaves, or kUnknown without a limit.
std::uint64_t headroomIn(const std::string& folder, const CgroupFiles& files) {
    const std::optional<std::uint64_t> limit = numberIn(folder + "/" + files.limit);
    if (!limit.has_value()) {
        return kUnknown;
    }
    const std::uint64_t usage = numberIn(folder + "/" + files.usage).value_or(0);
    const std::uint64_t inactive =
        numberAfterKey(folder + "/memory.stat", files.inactiveFile).value_or(0);
    const std::uint64_t used = usage - std::min(usage, inactive);
    return *limit - std::min(*limit, used);
}

// Whether the comma-separated `list` holds `item`.
bool listHolds(const std::string& list, const std::string& item) {
    std::istringstream items(list);
    std::string each;
    while (std::getline(items, each, ',')) {
        if (each == item) {
            return true;
        }
    }
    return false;
}

// Where a control group hierarchy is mounted and which of its groups the mount shows as its root.
struct CgroupMount {
    std::string mountPoint;
    std::string mountRoot;
};

// From /proc/self/mountinfo: "36 35 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory".
std::optional<CgroupMount> findMount(const std::string& root, bool version2) {
    std::ifstream file(root + "/proc/self/mountinfo");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, mountRoot, mountPoint, field;
        fields >> id >> parent >> device >> mountRoot >> mountPoint;
        while (fields >> field && field != "-") {
        }
        std::string type, source, options;
        fields >> type >> source >> options;
        const bool matches =
            version2 ? type == "cgroup2" : type == "cgroup" && listHolds(options, "memory");
        if (matches) {
            return CgroupMount{mountPoint, mountRoot};
        }
    }
    return std::nullopt;
}

// From /proc/self/cgroup: "0::/path" for version 2, "4:memory:/path" for version 1.
std::optional<std::string> groupPath(const std::string& root, bool version2) {
    std::ifstream file(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool matches =
            version2 ? line.compare(0, second + 1, "0::") == 0 : listHolds(controllers, "memory");
        if (matches) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

// The least that any group from the process's own up to the mount's root leaves:
// a parent's limit binds its children too. Levels that the mount does not show
// (a container sees only its own part of the tree) are skipped.
std::uint64_t cgroupHeadroom(const std::string& root, bool version2) {
    const std::optional<CgroupMount> mount = findMount(root, version2);
    const std::optional<std::string> path = groupPath(root, version2);
    if (!mount.has_value() || !path.has_value()) {
        return kUnknown;
    }
    std::string relative = *path;
    if (mount->mountRoot != "/" &&
        relative.compare(0, mount->mountRoot.size(), mount->mountRoot) == 0) {
        relative.erase(0, mount->mountRoot.size());
    }
    const std::string top = root + mount->mountPoint;
    std::string folder = top + relative;
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    const CgroupFiles& files = version2 ? kCgroup2Files : kCgroup1Files;
    std::uint64_t headroom = kUnknown;
    while (true) {
        headroom = std::min(headroom, headroomIn(folder, files));
        const std::size_t separator = folder.find_last_of('/');
        if (folder.size() <= top.size() || separator == std::string::npos ||
            separator < top.size()) {
            break;
        }
        folder.erase(separator);
    }
    return headroom;
}

// What the address-space limit leaves beside what the process has mapped already.
std::uint64_t addressSpaceHeadroom() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnknown;
    }
    const std::uint64_t mapped = kibibytesAfterKey("/proc/self/status", "VmSize:");
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return mapped == kUnknown ? cap : cap - std::min(cap, mapped);
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return kUnknown;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

std::uint64_t availableMemoryBytesFromFiles(const std::string& root) {
    return std::min({kibibytesAfterKey(root + "/proc/meminfo", "MemAvailable:"),
                     cgroupHeadroom(root, true), cgroupHeadroom(root, false)});
}

std::uint64_t availableMemoryBytes() {
    return std::min(
        {availableMemoryBytesFromFiles(""), addressSpaceHeadroom(), physicalMemoryBytes()});
}

}  // namespace strandel
