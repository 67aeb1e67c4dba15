/*
 * Waits and wakes through the futex system call, in its form private to one process.
 */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/word_wait.h"

namespace strandel {

// The futex reads the atomic's own storage.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    // The kernel compares the word with `expected` before sleeping; the result is ignored because
    // callers check again.
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wakeWordWaiters(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace strandel
