#include <sys/mman.h>

#include <cstdlib>

#include "platform/pixel_arrays.h"

namespace strandel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void* allocatePixelArray(std::size_t bytes) {
    if (bytes < kLargePage) {
        return std::malloc(bytes);
    }
    // Asked for before the first touch, so the pages are large from the start.
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (memory != nullptr) {
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return memory;
}

void freePixelArray(void* memory) {
    std::free(memory);
}

}  // namespace strandel
