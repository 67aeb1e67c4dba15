#pragma once

#include <cstddef>
#include <cstdio>

// Writes `path` whole through a temporary file beside it that is then renamed over
// it, so neither a crash nor a failed write leaves a truncated file behind. On
// failure keeps the previous file and returns the reason as an errno value; 0 when
// the file was replaced.
int replaceFile(const char* path, const void* data, std::size_t size);

// Opens the temporary file for replaceFile; fopen unless a test puts in a stream
// that fails the way a full disk does. The program itself never changes it.
using OpenOutputStream = std::FILE* (*)(const char* path, const char* mode);
extern OpenOutputStream openOutputStream;
