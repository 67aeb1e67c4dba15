#pragma once

#include <atomic>
#include <cstdint>

namespace strandel {

// Sleeping until a 32-bit word changes, the system's cheapest way: the sleeper
// costs nothing while it waits, and waking nobody costs the waker nothing.

// Returns once `word` no longer holds `expected`, or earlier now and then for no
// reason; callers check the word again in a loop.
void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected);

// Wakes every thread waiting on `word`.
void wakeWordWaiters(std::atomic<std::uint32_t>& word);

}  // namespace strandel
