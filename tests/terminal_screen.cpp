/*
 * Replays terminal output into rows of text, with a single cursor column that applies to the last
 * row.
 */
#include "tests/terminal_screen.h"

#include <algorithm>

namespace strandel {

std::vector<std::string> screenRows(const std::string& bytes) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\b') {
            column -= column > 0 ? 1 : 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            // Pads up to the cursor but never shortens: "abc\rX" leaves "Xbc".
            row.resize(std::max(row.size(), column + 1), ' ');
            row[column++] = c;
        }
    }
    for (std::string& row : rows) {
        // In a blank row npos + 1 wraps to 0, which erases everything.
        row.erase(row.find_last_not_of(' ') + 1);
    }
    return rows;
}

}  // namespace strandel
