#include <gtest/gtest.h>

#include <regex>

#include "tests/search_files.h"
#include "tests/terminal_screen.h"
#include "tests/terminal_session_posix.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

class TerminalTest : public testing::Test {
  protected:
    void SetUp() override { writeTarget("target.bmp", patternedPicture(40, 30, 2)); }

    ScopedTempDir folder_;
};

// A program that read its terminal from the background would be stopped there
// until brought back.
TEST_F(TerminalTest, RunInTheBackgroundKeepsIterating) {
    TerminalSession session(folder_.path(), {"target.bmp", "300", "--seed", "4"},
                            TerminalSession::Placement::background);
    const TerminalSession::Ended ended = session.finish(60);
    ASSERT_TRUE(ended.ended);
    ASSERT_EQ(ended.status, 0) << (ended.status == kStoppedStatus ? "stopped" : ended.terminal);
    const auto progress = parseProgress(readFileText(".stdout"));
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->size(), 150u);
}

TEST_F(TerminalTest, EnterWritesASnapshotOnceBackInTheForeground) {
    TerminalSession session(folder_.path(), {"target.bmp", "100000000", "--seed", "4"},
                            TerminalSession::Placement::background);
    session.readFor(0.5);
    ASSERT_FALSE(fileExists("out.svg"));
    ASSERT_TRUE(session.bringToForeground());
    session.type("\n");
    EXPECT_TRUE(waitForFile("out.svg", 30));
}

// Every status line drawn: the pieces between carriage returns and line ends that
// begin like one, without the blanks and backspaces that wipe a longer line.
std::vector<std::string> statusLinesDrawn(const std::string& terminal) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < terminal.size()) {
        const std::size_t end = std::min(terminal.find_first_of("\r\n", start), terminal.size());
        std::string piece = terminal.substr(start, end - start);
        piece.erase(piece.find_last_not_of(" \b") + 1);
        if (std::regex_search(piece, std::regex("^[0-9]+/"))) {
            lines.push_back(piece);
        }
        start = end + 1;
    }
    return lines;
}

// The rows left on the screen, without the empty ones at the bottom.
std::vector<std::string> rowsLeft(const std::string& terminal) {
    std::vector<std::string> rows = screenRows(terminal);
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

std::string joinedLines(std::vector<std::string>::const_iterator begin,
                        std::vector<std::string>::const_iterator end) {
    std::string text;
    for (auto row = begin; row != end; ++row) {
        text += *row + "\n";
    }
    return text;
}

// On a terminal of 100 columns the status line is redrawn below the progress lines as
// they scroll, stays within 99 columns, tells sane figures and is gone at the end,
// leaving the start line, every progress line and the end line.
TEST_F(TerminalTest, StatusLineStaysBelowTheProgressLinesAndGoesAtTheEnd) {
    TerminalSession session(folder_.path(), {"target.bmp", "300", "--seed", "4"},
                            TerminalSession::Placement::foreground, 100);
    const TerminalSession::Ended ended = session.finish(60);
    ASSERT_TRUE(ended.ended);
    ASSERT_EQ(ended.status, 0) << ended.terminal;

    const std::regex status(
        "([0-9]+)/300 ([0-9]+\\.[0-9])%  [0-9]+:[0-9]{2} left  [0-9]+:[0-9]{2} elapsed  "
        "[0-9.]+ it/s  ([0-9]+) curves  distance ([0-9]+\\.[0-9])%");
    const std::vector<std::string> drawn = statusLinesDrawn(ended.terminal);
    ASSERT_FALSE(drawn.empty()) << ended.terminal;
    for (const std::string& line : drawn) {
        std::smatch figures;
        ASSERT_TRUE(std::regex_match(line, figures, status)) << line;
        EXPECT_LE(line.size(), 99u);
        const int iteration = std::stoi(figures[1]);
        EXPECT_TRUE(iteration >= 1 && iteration <= 300) << line;
        EXPECT_NEAR(std::stod(figures[2]), iteration / 3.0, 0.06) << line;
        EXPECT_LE(std::stoi(figures[3]), iteration) << line;
        EXPECT_LE(std::stod(figures[4]), 100.0) << line;
    }

    const std::vector<std::string> rows = rowsLeft(ended.terminal);
    ASSERT_GE(rows.size(), 2u) << ended.terminal;
    // One thread per processor unless --threads says otherwise.
    EXPECT_TRUE(std::regex_match(
        rows.front(),
        std::regex(
            "Target target\\.bmp: 40 x 30 pixels; 300 iterations, --seed 4, [1-8] threads?")))
        << rows.front();
    EXPECT_EQ(rows.back().rfind("Done: 300 iterations in ", 0), 0u) << rows.back();
    const auto progress = parseProgress(joinedLines(rows.begin() + 1, rows.end() - 1));
    ASSERT_TRUE(progress.has_value()) << ended.terminal;
    EXPECT_EQ(progress->size(), 150u);
}

// With standard error in a file, the terminal shows the progress lines alone and
// the file holds the start and end lines alone; --quiet leaves the terminal empty.
TEST_F(TerminalTest, NoStatusLineWithoutATerminalOnStandardErrorNothingWhenQuiet) {
    {
        TerminalSession session(folder_.path(), {"target.bmp", "300", "--seed", "4"},
                                TerminalSession::Placement::foreground, 100, true);
        const TerminalSession::Ended ended = session.finish(60);
        ASSERT_TRUE(ended.ended);
        ASSERT_EQ(ended.status, 0) << ended.terminal;
        const std::vector<std::string> rows = rowsLeft(ended.terminal);
        const auto progress = parseProgress(joinedLines(rows.begin(), rows.end()));
        ASSERT_TRUE(progress.has_value()) << ended.terminal;
        EXPECT_EQ(progress->size(), 150u);
        EXPECT_TRUE(std::regex_match(readFileText(".stderr"),
                                     std::regex("Target [^\n]*\nDone: [^\r\n]*\n")))
            << readFileText(".stderr");
    }
    TerminalSession quiet(folder_.path(), {"target.bmp", "300", "--seed", "4", "--quiet"},
                          TerminalSession::Placement::foreground, 100);
    const TerminalSession::Ended ended = quiet.finish(60);
    ASSERT_TRUE(ended.ended);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.terminal, "");
}

}  // namespace

}  // namespace strandel
