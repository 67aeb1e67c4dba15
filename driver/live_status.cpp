/*
 * Keeps one terminal row up to date by overwriting it. `shownLength` remembers how much is on the
 * row, so that drawing and clearing blank just that much.
 */
#include "driver/live_status.h"

namespace strandel {

namespace {

constexpr double kRedrawSeconds = 0.2;

// Carriage returns, spaces and backspaces only: every terminal and console moves
// and blanks with them, without escape sequences.
void writeWhole(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void drawStatus(LiveStatus& status, const std::string& line, double now) {
    if (status.stream == nullptr) {
        return;
    }
    std::string text = "\r" + line;
    // A line of 10 characters over one of 14 adds 4 spaces and 4 backspaces, which brings the
    // cursor back to the line's end.
    if (status.shownLength > line.size()) {
        const std::size_t blanks = status.shownLength - line.size();
        text.append(blanks, ' ');
        text.append(blanks, '\b');
    }
    writeWhole(status.stream, text);
    status.shownLength = line.size();
    status.lastDrawnAt = now;
}

void clearStatus(LiveStatus& status) {
    if (status.stream == nullptr || status.shownLength == 0) {
        return;
    }
    // The two extra characters are the carriage returns at either end.
    std::string blank(status.shownLength + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    writeWhole(status.stream, blank);
    status.shownLength = 0;
}

bool statusRedrawDue(const LiveStatus& status, double now) {
    return status.stream != nullptr &&
           (status.lastDrawnAt < 0 || now - status.lastDrawnAt >= kRedrawSeconds);
}

}  // namespace strandel
