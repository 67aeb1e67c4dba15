#include <cstdio>

#include "platform/files.h"

bool renameOver(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}
