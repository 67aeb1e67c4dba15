// What a run refuses before it writes anything: outputs and frames that would
// replace the target or each other, an output that is a folder; and how it finds
// out that a folder can be written without opening anything planted there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// Gives the bare names directly inside the folder, without descending into subfolders. A directory
// iterator promises no order, so the names are sorted to make the result comparable with a sorted
// list.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each case runs in a folder of its own and must end with status 1, the exact message, an
// unchanged target and no new entry in the folder.
TEST(StartChecks, FramesThatCanNameTheTargetOrAnOutputAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* target;
        std::vector<std::string> options;
        const char* error;
    };
    // Two cases collide with the target, two with an output. Number 7 turns f%03d.bmp into
    // f007.bmp, and ./sub/.. leads back to the same folder, so comparing the texts as typed would
    // miss it. 12.svg is refused although only 10 iterations are asked for: what counts is what
    // the pattern can name.
    const Case cases[] = {
        {"3.png",
         {"--frames", "%d.png", "--every", "1"},
         "The target 3.png can be a frame of --frames %d.png, which the run would replace; copy "
         "or rename the target first.\n"},
        {"f007.bmp",
         {"--frames", "./sub/../f%03d.bmp"},
         "The target f007.bmp can be a frame of --frames ./sub/../f%03d.bmp, which the run would "
         "replace; copy or rename the target first.\n"},
        {"target.bmp",
         {"--frames", "%d.svg", "--output", "a.bmp", "--output", "12.svg"},
         "--frames %d.svg can name the output 12.svg; choose another pattern.\n"},
        {"target.bmp",
         {"--frames", "f%d.bmp", "--output", "f0.bmp"},
         "--frames f%d.bmp can name the output f0.bmp; choose another pattern.\n"},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        // The path ./sub/../ resolves on POSIX systems only if sub exists. It is made for every
        // case, so the expected listing holds it too.
        std::filesystem::create_directory("sub");
        const Image picture = patternedPicture(6, 5, 1);
        writeTarget(c.target, picture);
        const std::vector<unsigned char> target = readFileBytes(c.target);
        std::vector<std::string> arguments = {c.target, "10"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult result = runProgram(folder.path(), arguments);
        EXPECT_EQ(result.status, 1) << c.target;
        EXPECT_EQ(result.err, c.error);
        EXPECT_TRUE(readFileBytes(c.target) == target) << c.target;
        // Sorted as entriesOf sorts: "3.png" comes before "sub", but "target.bmp" after it. A
        // leftover output, frame or temporary file would make the lists differ.
        std::vector<std::string> expected = {c.target, "sub"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(folder.path()), expected);
    }
}

// The name target.bmp doesn't fit f%d.bmp, but number 2 gives f2.bmp, a hard link to the same
// file. Only a check of file identity can find this.
TEST(StartChecks, FramesWhoseFileIsTheTargetUnderAnotherNameAreRefused) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(6, 5, 1));
    std::filesystem::create_hard_link("target.bmp", "f2.bmp");
    const ProgramResult result =
        runProgram(folder.path(), {"target.bmp", "10", "--frames", "f%d.bmp"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("can be a frame of --frames f%d.bmp"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fileExists("f0.bmp"));
}

// The second output, e.svg, could be written, yet it must not appear: one bad output stops the
// whole run before any progress is printed.
TEST(StartChecks, AnOutputThatIsAFolderIsRefusedAtTheStart) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(6, 5, 1));
    std::filesystem::create_directory("d.bmp");
    const ProgramResult result =
        runProgram(folder.path(), {"target.bmp", "10", "--output", "d.bmp", "--output", "e.svg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot write d.bmp: it is a folder\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fileExists("e.svg"));
}

#if !defined(_WIN32)
// Windows paths are shorter than the longest names, and links need rights there.
TEST(StartChecks, FolderCheckOpensNothingPlantedAndTakesTheLongestNames) {
    // Both links dangle, so creating a file through either would bring victim into being. Its
    // absence at the end is the proof that neither was followed.
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(6, 5, 1));
    // Names the check once used, made links to a file that must never come to be.
    std::filesystem::create_symlink("victim", "out.bmp.check");
    std::filesystem::create_symlink("victim", "out.svg.check");
    // 251 letters and the 4 of ".png" make 255, the usual limit for a file name on Linux. A helper
    // name made by appending to this one would be too long to create.
    const std::string longest = std::string(251, 'n') + ".png";
    const ProgramResult result = runProgram(
        folder.path(),
        {"target.bmp", "4", "--output", "out.bmp", "--output", "out.svg", "--output", longest});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fileExists(longest));
    EXPECT_FALSE(fileExists("victim"));
}
#endif

}  // namespace

}  // namespace strandel
