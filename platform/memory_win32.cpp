/*
 * Estimates how many more bytes this process can obtain, as the least of free physical memory,
 * free address space and what its job object leaves. A figure that cannot be read becomes the
 * largest 64-bit value, which drops out of the minimum; the caller sees that value when nothing is
 * known.
 */
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdint>

#include "platform/memory.h"

namespace strandel {

namespace {

constexpr std::uint64_t kUnknown = UINT64_MAX;

// A job object may cap the memory of each of its processes or of all of them
// together; either cap binds this process beside what it holds already.
std::uint64_t jobHeadroom() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    // A null handle asks about the job this process runs in; the call fails when there is none.
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                   nullptr)) {
        return kUnknown;
    }
    std::uint64_t limit = kUnknown;
    if ((job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
        limit = std::min<std::uint64_t>(limit, job.ProcessMemoryLimit);
    }
    if ((job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
        limit = std::min<std::uint64_t>(limit, job.JobMemoryLimit);
    }
    if (limit == kUnknown) {
        return kUnknown;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
        return limit;
    }
    // Clamped so the unsigned subtraction cannot wrap: a cap of 100 with 120 in use gives 0.
    return limit - std::min<std::uint64_t>(limit, counters.PrivateUsage);
}

}  // namespace

std::uint64_t availableMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return jobHeadroom();
    }
    return std::min({static_cast<std::uint64_t>(status.ullAvailPhys),
                     static_cast<std::uint64_t>(status.ullAvailVirtual), jobHeadroom()});
}

}  // namespace strandel
