#pragma once

namespace strandel {

struct Thread;

// Starts `body(parameter)` on a new thread. Null when it could not be started.
Thread* startThread(void (*body)(void*), void* parameter);

// Waits until the thread's body has returned, then frees the thread.
void joinThread(Thread* thread);

// Starts `body(parameter)` on a thread that is never joined and ends with the
// process. Returns only once the thread runs, so a caller that ends the process
// right afterwards never catches a thread half-way through being created. False
// when it could not be started.
bool startDetachedThread(void (*body)(void*), void* parameter);

// How many processors this process may run on; at least 1.
int usableProcessorCount();

}  // namespace strandel
