/*
 * Runs one search worker: it seeds a generator once, then scores candidates each time its start
 * event is signalled.
 */
#include "driver/worker.h"

#include <ctime>

#include "driver/generator.h"
#include "driver/search.h"
#include "platform/threads.h"

void workerMain(void* parameter) {
    WorkerSlot& slot = *static_cast<WorkerSlot*>(parameter);
    const SearchContext& context = *slot.context;
    const std::uint32_t clockSeconds = context.fixedClock.has_value()
                                           ? *context.fixedClock
                                           : static_cast<std::uint32_t>(std::time(nullptr));
    Generator generator = seedGenerator(slot.index, clockSeconds);
    keepOnProcessor(slot.index);
    for (;;) {
        waitForEvent(slot.startEvent);
        context.method->scoreCandidates(slot, generator);
        // Set after scoring, so the slot's results are written before the done event announces
        // them.
        setEvent(context.doneEvents[slot.index]);
    }
}
