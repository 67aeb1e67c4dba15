/*
 * Counts the processors this process may run on, which can be fewer than the machine has, and
 * returns at least 1.
 */
#include <algorithm>
#include <thread>

#include "platform/threads.h"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>

#include <bitset>
#endif

namespace strandel {

#if defined(__linux__)

int usableProcessorCount() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
    // The standard library may report 0 for an unknown count, hence the floor of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

#elif defined(_WIN32)

int usableProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // Windows reports a zero mask for a process whose threads span several processor groups, so
    // that case takes the fallback.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<int>(std::bitset<sizeof process * 8>(process).count());
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

#else

int usableProcessorCount() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

#endif

}  // namespace strandel
