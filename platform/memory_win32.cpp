#include <windows.h>

#include <cstdint>

#include "platform/memory.h"

std::uint64_t physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return UINT64_MAX;
    }
    return status.ullTotalPhys;
}
