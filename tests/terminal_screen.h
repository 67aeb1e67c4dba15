#pragma once

#include <string>
#include <vector>

namespace strandel {

// The rows a terminal shows after `bytes`: a carriage return goes to the start of
// the row, a backspace one column back, a line feed to the next row, and any other
// character is written at the cursor. Trailing blanks are dropped.
std::vector<std::string> screenRows(const std::string& bytes);

}  // namespace strandel
