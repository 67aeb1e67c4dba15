#include "driver/snapshot_trigger.h"

#include <atomic>

#include "platform/console.h"

namespace strandel {

void keyWatcherMain(void* parameter) {
    auto& snapshotRequested = *static_cast<std::atomic<bool>*>(parameter);
    // At the end of input nothing more can be requested; reading on would only spin.
    while (waitForInputByte()) {
        snapshotRequested.store(true);
    }
}

}  // namespace strandel
