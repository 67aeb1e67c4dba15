#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pixel_arrays.h"

namespace strandel {

namespace {

// Small arrays and ones past a large page alike hold what is written, to the last
// element; large ones are rounded up to whole large pages, which must not shift them.
TEST(PixelArrays, HoldWhatIsWrittenAtEverySize) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, std::size_t{(2u << 20) / 4},
                                    std::size_t{(3u << 20) / 4 + 5}}) {
        PixelArray<std::uint32_t> values;
        values.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = static_cast<std::uint32_t>(i * 2654435761u);
        }
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(values[i], static_cast<std::uint32_t>(i * 2654435761u))
                << count << " at " << i;
        }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % alignof(std::uint64_t), 0u);
    }
}

TEST(PixelArrays, RefuseWhatCannotBeCounted) {
    PixelArrayAllocator<std::uint64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(static_cast<std::size_t>(-1) / 4)),
                 std::bad_alloc);
}

}  // namespace

}  // namespace strandel
