#pragma once

#include <cstdint>
#include <string>

namespace strandel {

// What availableMemoryBytes reads from files: the system's available memory and
// what every memory control group above the process leaves, with every path read
// below `root` ("" for the real system), so that a test can lay out its own.
std::uint64_t availableMemoryBytesFromFiles(const std::string& root);

}  // namespace strandel
