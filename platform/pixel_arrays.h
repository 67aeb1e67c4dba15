#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace strandel {

// Memory for per-pixel arrays that a search reads at scattered places. Large ones
// get large pages where the system has them: a curve crosses many rows, and
// with small pages nearly every row it reaches would miss in the processor's
// address-translation cache once the arrays outgrow it.
void* allocatePixelArray(std::size_t bytes);  // null when it cannot be had
void freePixelArray(void* memory);

template <typename T>
struct PixelArrayAllocator {
    using value_type = T;

    PixelArrayAllocator() = default;
    template <typename U>
    explicit PixelArrayAllocator(const PixelArrayAllocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* memory = allocatePixelArray(count * sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { freePixelArray(memory); }

    template <typename U>
    bool operator==(const PixelArrayAllocator<U>&) const {
        return true;
    }
};

template <typename T>
using PixelArray = std::vector<T, PixelArrayAllocator<T>>;

}  // namespace strandel
