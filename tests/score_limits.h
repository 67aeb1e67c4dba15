#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace strandel {

// Limits around a change: below a limit the change must be exact, and from it up
// any value from the limit up will do.
inline std::vector<std::int64_t> limitsAround(std::int64_t change) {
    return {change - 1, change, change + 1, 0, std::numeric_limits<std::int64_t>::min()};
}

inline bool heedsLimit(std::int64_t got, std::int64_t exact, std::int64_t limit) {
    return exact < limit ? got == exact : got >= limit;
}

}  // namespace strandel
