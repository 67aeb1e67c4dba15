#pragma once

// Blocks until one more byte arrives on standard input. False at the end of input
// or when standard input cannot be read.
bool waitForInputByte();

// Lets a write to standard output fail with EPIPE once its reader has gone,
// instead of ending the process, so that the run can still write its files.
void keepRunningWhenOutputCloses();
