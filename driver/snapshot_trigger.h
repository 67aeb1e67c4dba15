#pragma once

namespace strandel {

// Thread body; `parameter` is the std::atomic<bool> snapshot flag. Every byte read
// from standard input sets the flag; the thread ends at the end of input.
void keyWatcherMain(void* parameter);

}  // namespace strandel
