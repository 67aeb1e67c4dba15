// Runs that share a folder with each other, with their own target, or with links
// someone else put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Lists bare file names rather than paths, so a failed comparison shows which temporary files
// remain. Subfolders are not searched.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".strandel-tmp") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Whole files that belong together: the bitmap is the drawing redrawn.
void expectMatchingPair(const std::string& context) {
    // Reads from the working directory, and must be called when no run is writing there, since the
    // two files are read one after the other.
    const std::optional<SvgDrawing> svg = parseSvg(readFileText("out.svg"));
    const std::optional<Image> bitmap = decodeBitmap32(readFileBytes("out.bmp"));
    // A failed ASSERT returns from this helper alone, which is enough to keep the optionals below
    // from being read when empty; the calling test goes on.
    ASSERT_TRUE(svg.has_value()) << context << ": out.svg is not whole";
    ASSERT_TRUE(bitmap.has_value()) << context << ": out.bmp is not whole";
    EXPECT_TRUE(replayDrawing(*svg).pixels == bitmap->pixels)
        << context << ": out.bmp and out.svg come from different runs or snapshots";
}

TEST(SharedFolder, TwoRunsNeverFailBecauseOfEachOtherNorMixTheirFiles) {
    ScopedTempDir folder;
    // Small, so that twelve runs fit in the time a test has under ThreadSanitizer.
    writeTarget("target.bmp", patternedPicture(12, 9, 5));
    // The folder is kept between rounds, so from the second round on both programs replace
    // existing outputs.
    for (int round = 0; round < 6; ++round) {
        const std::string context = "round " + std::to_string(round);
        // Under 1500 progress lines each, which the output pipes hold unread.
        RunningProgram first(folder.path(),
                             {"target.bmp", "2999", "--seed", "1", "--threads", "1"});
        RunningProgram second(folder.path(),
                              {"target.bmp", "2999", "--seed", "2", "--threads", "1"});
        // Both programs get input in turn for at least 50 ms per round, which keeps them busy in
        // the folder at the same time.
        for (int request = 0; request < 100; ++request) {
            first.writeInput("\n");
            second.writeInput("\n");
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Both inputs are closed before either program is waited for, so neither is left with an
        // open input while the other finishes.
        first.closeInput();
        second.closeInput();
        for (RunningProgram* run : {&first, &second}) {
            const FinishedProgram finished = run->finish();
            ASSERT_TRUE(finished.ended) << context;
            EXPECT_EQ(finished.status, 0) << context;
            EXPECT_EQ(finished.out.find("Error"), std::string::npos) << context << finished.out;
        }
        expectMatchingPair(context);
        // Checked after both programs have ended, because a temporary file is legitimate while one
        // of them is still writing.
        EXPECT_EQ(temporariesIn(folder.path()), std::vector<std::string>{}) << context;
    }
}

TEST(SharedFolder, TargetThatIsAnOutputIsRefusedAndKept) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(6, 5));
    const std::vector<unsigned char> target = readFileBytes("target.bmp");
    // This is a separate file with the target's bytes, whereas the hard link below makes "out.svg"
    // a second name for the very file "target.bmp". The refusal thus has to depend on which file a
    // name leads to, not on equal contents.
    writeFileBytes("out.bmp", target);
    std::filesystem::create_hard_link("target.bmp", "out.svg");
    struct Case {
        const char* target;
        const char* output;
    };
    // The second case spells the output differently and the third shares no part of its name with
    // it, so comparing names as text would miss both.
    std::vector<Case> cases = {
        {"out.bmp", "out.bmp"}, {"./out.bmp", "out.bmp"}, {"target.bmp", "out.svg"}};
#if !defined(_WIN32)
    std::filesystem::create_symlink("out.bmp", "link.bmp");
    // Reaches the output through a symbolic link, which has to be followed before the files can be
    // compared.
    cases.push_back({"link.bmp", "out.bmp"});
#endif
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(folder.path(), {c.target, "10"});
        EXPECT_EQ(result.status, 1) << c.target;
        EXPECT_EQ(result.err, std::string("The target ") + c.target + " is the file " + c.output +
                                  ", which the run would replace; copy or rename the target "
                                  "first.\n")
            << c.target;
        EXPECT_EQ(result.out, "") << c.target;
        // Both files are checked after each refusal, and as they stay unchanged the next case
        // starts from the same folder.
        EXPECT_TRUE(readFileBytes("out.bmp") == target) << c.target;
        EXPECT_TRUE(readFileBytes("target.bmp") == target) << c.target;
    }
}

#if !defined(_WIN32)
TEST(SharedFolder, LinkAtAnOutputIsReplacedAndWhatItPointsToKept) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(6, 5));
    const std::vector<unsigned char> target = readFileBytes("target.bmp");
    writeFileBytes("someone-elses.svg", {'k', 'e', 'p', 't'});
    // One output name links to the run's own target and the other to an unrelated file. The run is
    // still accepted, since replacing a link leaves the file behind it whole, unlike the cases
    // above where the target was given by a name that leads to an output.
    std::filesystem::create_symlink("target.bmp", "out.bmp");
    std::filesystem::create_symlink("someone-elses.svg", "out.svg");
    const ProgramResult result = runProgram(folder.path(), {"target.bmp", "20", "--seed", "4"});
    EXPECT_EQ(result.status, 0) << result.err;
    // is_symlink looks at the name itself without following it, so this shows that a real file has
    // taken the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink("out.bmp"));
    EXPECT_FALSE(std::filesystem::is_symlink("out.svg"));
    expectMatchingPair("links replaced");
    // Writing through the links instead of replacing them would have changed these two files.
    EXPECT_TRUE(readFileBytes("target.bmp") == target);
    EXPECT_EQ(readFileText("someone-elses.svg"), "kept");
}
#endif

}  // namespace

}  // namespace strandel
