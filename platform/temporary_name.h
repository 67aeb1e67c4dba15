#pragma once

#include <cstdint>
#include <string>

namespace strandel {

// The folder part of `path`, with its separator ("" for a bare name).
std::string folderPrefix(const std::string& path);

// A fresh name for a temporary beside `path`: "<name>.<process id>-<random>.strandel-tmp",
// so that no other run picks it and a person who finds it left over sees what it is.
std::string temporaryPathFor(const std::string& path, std::uint32_t processId);

}  // namespace strandel
