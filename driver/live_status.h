#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace strandel {

// A status line that is redrawn in place on one terminal row. Any other line
// written to the same terminal must come between clearStatus and the next
// drawStatus, so that it scrolls up whole and the status line stays below it.
struct LiveStatus {
    std::FILE* stream = nullptr;  // null when no status line is drawn at all
    std::size_t shownLength = 0;  // characters on the row now; 0 when it is clear
    double lastDrawnAt = -1;      // seconds on the caller's clock; negative before the first
};

// Draws `line` over the one shown, blanking what is left of a longer one. The
// cursor stays at its end.
void drawStatus(LiveStatus& status, const std::string& line, double now);

// Blanks the row and leaves the cursor at its start; nothing when it is clear.
void clearStatus(LiveStatus& status);

// True when the line was drawn long enough ago to be drawn again: a few times a
// second, so that it moves without flooding the terminal.
bool statusRedrawDue(const LiveStatus& status, double now);

}  // namespace strandel
