/*
 * Pins the calling thread to one processor picked by index, leaving its affinity alone when that
 * cannot be read or offers no choice.
 */
#include "platform/threads.h"

#if defined(__linux__)

#include <sched.h>

void keepOnProcessor(int index) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    const int count = CPU_COUNT(&allowed);
    if (count <= 1) {
        return;
    }
    // Counts allowed processors only: with 2, 5 and 7 allowed, index 4 becomes 1, which picks
    // processor 5.
    int wanted = index % count;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed) && wanted-- == 0) {
            cpu_set_t only;
            CPU_ZERO(&only);
            CPU_SET(processor, &only);
            sched_setaffinity(0, sizeof only, &only);
            return;
        }
    }
}

#else

// Elsewhere the scheduler decides alone.
void keepOnProcessor(int) {}

#endif
