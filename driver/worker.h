#pragma once

// Thread body; `parameter` is the worker's WorkerSlot. Seeds its generator, then
// runs one iteration per start signal and sets its done event after each. Never returns.
void workerMain(void* parameter);
