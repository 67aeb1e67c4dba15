/*
 * Writes an odd iteration's line into standard output's buffer and leaves flushing to the caller;
 * even iterations print nothing.
 */
#include "driver/progress_line.h"

#include <cstdio>

namespace strandel {

void printProgressLine(const IterationResult& result) {
    if (result.iteration % 2 == 1) {
        std::printf("%04llX Distance: %f (%d)\n", static_cast<unsigned long long>(result.iteration),
                    result.distance, result.winningCanvas);
    }
}

}  // namespace strandel
