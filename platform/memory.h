#pragma once

#include <cstdint>

namespace strandel {

// The memory this process can still have, in bytes: the least of the memory the
// system has available now, what its container's limit leaves and what its
// address-space limit leaves. The largest value when none of them can be told.
std::uint64_t availableMemoryBytes();

}  // namespace strandel
