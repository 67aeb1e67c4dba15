/*
 * Checks a table of texts against what terminalSafe gives: control characters come back byte by
 * byte as \xNN, while printable text, backslashes and a cut-off UTF-8 sequence stay as they are.
 */
#include <gtest/gtest.h>

#include "platform/terminal_safe.h"

namespace strandel {

namespace {

TEST(TerminalSafe, EscapesControlCharactersAndKeepsTheRest) {
    // std::string rather than a C string, because one text holds a zero byte.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"frames/%05d.png", "frames/%05d.png"},
        {"C:\\pictures\\\xC3\xA9t\xC3\xA9.jpg", "C:\\pictures\\\xC3\xA9t\xC3\xA9.jpg"},  // été
        {"a\x1b[2Jb.bmp", "a\\x1B[2Jb.bmp"},
        {"bell\x07\ttab\nline\x7F", "bell\\x07\\x09tab\\x0Aline\\x7F"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        // U+009B, the one-character form of ESC [, in UTF-8; U+00A0 is printable.
        {"\xC2\x9B"
         "31m \xC2\xA0",
         "\\xC2\\x9B31m \xC2\xA0"},
        {"cut\xC2", "cut\xC2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.text), c.shown);
    }
}

}  // namespace

}  // namespace strandel
