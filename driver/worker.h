#pragma once

#include "driver/generator.h"
#include "driver/search.h"

// One iteration of worker `slot.index`: draws a fresh random curve on each of its
// canvases (never on canvas 0), records them in the candidates and reports the
// lowest-numbered canvas with the smallest distance in the slot.
void runWorkerIteration(WorkerSlot& slot, Generator& generator);

// Thread body; `parameter` is the worker's WorkerSlot. Seeds its generator, then
// runs one iteration per start signal and sets its done event after each. Never returns.
void workerMain(void* parameter);
