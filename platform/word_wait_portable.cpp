/*
 * Sleeps and wakes through the wait and notify operations of std::atomic itself.
 */
#include "platform/word_wait.h"

namespace strandel {

void waitWhileWordIs(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    word.wait(expected);
}

void wakeWordWaiters(std::atomic<std::uint32_t>& word) {
    word.notify_all();
}

}  // namespace strandel
