/*
 * Waits and wakes through the address-based calls of Windows.
 */
#include <windows.h>

#include "platform/word_wait.h"

namespace strandel {

// WaitOnAddress reads the atomic's own storage.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    // The cast only suits the parameter's type: the word is compared with `expected` through its
    // address, not written.
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &expected, sizeof expected,
                  INFINITE);
}

void wakeWordWaiters(std::atomic<std::uint32_t>& word) {
    WakeByAddressAll(&word);
}

}  // namespace strandel
