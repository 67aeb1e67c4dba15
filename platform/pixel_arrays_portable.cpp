#include <cstdlib>

#include "platform/pixel_arrays.h"

namespace strandel {

// Large pages are left to the system here.
void* allocatePixelArray(std::size_t bytes) {
    return std::malloc(bytes);
}

void freePixelArray(void* memory) {
    std::free(memory);
}

}  // namespace strandel
