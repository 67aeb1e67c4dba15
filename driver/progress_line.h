#pragma once

#include "strandel/strandel.h"

namespace strandel {

// Odd iterations report on standard output: the iteration number in hexadecimal,
// the distance of the picture it committed and the canvas that won.
void printProgressLine(const IterationResult& result);

}  // namespace strandel
