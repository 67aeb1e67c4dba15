#pragma once

#include <string>

namespace strandel {

// `text` as it may be shown on a terminal: control characters (the C0 ones, DEL
// and the C1 ones in UTF-8) are written as \xNN, so that a file name shows as what
// it holds instead of moving the cursor or changing the terminal's settings.
std::string terminalSafe(const std::string& text);

}  // namespace strandel
