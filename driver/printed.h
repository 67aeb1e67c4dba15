#pragma once

#include <cstdio>
#include <string>

namespace strandel {

// snprintf into a std::string, for the short lines the console shows.
template <typename... Values>
std::string printed(const char* format, Values... values) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

}  // namespace strandel
