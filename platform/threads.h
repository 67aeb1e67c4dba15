#pragma once

// Starts `body(parameter)` on a new thread that runs at once and is never joined;
// it ends with the process. False when the thread could not be started.
bool startThread(void (*body)(void*), void* parameter);
