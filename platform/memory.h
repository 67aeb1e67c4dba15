#pragma once

#include <cstdint>

// The machine's physical memory in bytes, or the largest value when it cannot be told.
std::uint64_t physicalMemoryBytes();
