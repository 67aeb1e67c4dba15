#pragma once

// Blocks until one more byte arrives on standard input. False at the end of input
// or when standard input cannot be read.
bool waitForInputByte();
