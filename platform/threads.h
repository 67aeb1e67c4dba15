#pragma once

// Starts `body(parameter)` on a new thread that runs at once and is never joined;
// it ends with the process. False when the thread could not be started.
bool startThread(void (*body)(void*), void* parameter);

// Keeps the calling thread on one of the processors the process may use, the
// index-th modulo their count, so that threads woken together run side by side
// instead of queueing on the processor of the thread that woke them.
void keepOnProcessor(int index);
