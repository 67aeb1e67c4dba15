#pragma once

#include <cstdio>
#include <functional>

// Writes `path` whole through a temporary file beside it that is then renamed over
// it, so neither a crash nor a failed write leaves a truncated file behind. On
// failure prints one line on standard error naming the file and the reason, keeps
// the previous file and returns false.
bool replaceFile(const char* path, const char* mode, const std::function<void(std::FILE*)>& write);

// Opens the temporary file for replaceFile; fopen unless a test puts in a stream
// that fails the way a full disk does. The program itself never changes it.
using OpenOutputStream = std::FILE* (*)(const char* path, const char* mode);
extern OpenOutputStream openOutputStream;
