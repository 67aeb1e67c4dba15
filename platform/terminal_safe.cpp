/*
 * Copies text byte by byte and writes control characters as visible escapes. Other bytes pass
 * unchanged, so the rest of a UTF-8 text stays readable.
 */
#include "platform/terminal_safe.h"

#include <cstdio>

namespace strandel {

namespace {

void appendEscaped(std::string& shown, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
}

}  // namespace

std::string terminalSafe(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a negative char would pass the test for values below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        // C2 85 is escaped as a pair, while C2 A9 passes; a C2 at the very end has no partner to
        // read.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            appendEscaped(shown, byte);
            appendEscaped(shown, static_cast<unsigned char>(text[++i]));
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(shown, byte);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace strandel
