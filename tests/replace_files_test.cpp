// Replacing a group of files whole: the order of the steps, failures at each of
// them, and names that someone else got to first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/temporary_name.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// One call of the hook. The path is kept as a string because the hook is handed a bare pointer.
struct Step {
    FileStep step;
    std::string path;
    std::size_t size;
};

// What the hook saw, and the one step it fails.
std::vector<Step> stepsSeen;
// An error of 0 means that no failure is planned, so the default value turns recordAndFail into a
// plain recorder.
struct PlannedFailure {
    FileStep step = FileStep::createTemporary;
    std::string pathPart;  // the first step whose path holds this fails
    // Upper bound put on the failing step's size: with 5000, a step of 10000 bytes is cut to 5000
    // as the error is returned.
    std::size_t bytesLetThrough = 0;
    int error = 0;
};
// The hook's parameters carry no context, so its plan and its record have to be globals.
PlannedFailure plannedFailure;

// Returns 0 to let a step go ahead, or an errno value to fail it. Paths match by substring, so
// "out.svg" fits both the destination and its temporary, whose name begins with it.
int recordAndFail(FileStep step, const char* path, std::size_t& size) {
    stepsSeen.push_back({step, path, size});
    // A copy, because the error is cleared in the global before it is returned.
    const PlannedFailure plan = plannedFailure;
    if (plan.error == 0 || step != plan.step ||
        std::string(path).find(plan.pathPart) == std::string::npos) {
        return 0;
    }
    // The size is a reference, so the caller sees the cut. The record above already holds the
    // uncut size.
    size = std::min(size, plan.bytesLetThrough);
    plannedFailure.error = 0;  // only once
    return plan.error;
}

// Watches every step, and fails the planned one, while it lives.
class WatchedSteps {
  public:
    // Record and plan are reset before the hook is set, so nothing from an earlier watch shows up
    // in this one.
    explicit WatchedSteps(FileStepHook hook = recordAndFail, PlannedFailure failure = {}) {
        stepsSeen.clear();
        plannedFailure = failure;
        fileStepHook = hook;
    }
    // Leaves no hook at all rather than the one before, so two of these must not overlap. The
    // record stays readable afterwards.
    ~WatchedSteps() { fileStepHook = nullptr; }
    WatchedSteps(const WatchedSteps&) = delete;
    WatchedSteps& operator=(const WatchedSteps&) = delete;
};

// Replaces both files as one group, the bitmap at index 0 and the drawing at 1, which is how
// failedFile counts them. The names are relative, so the pair lands in the current folder.
GroupReplacement replacePair(const std::string& bitmap, const std::string& svg) {
    const FileWrite files[] = {{"out.bmp", bitmap.data(), bitmap.size()},
                               {"out.svg", svg.data(), svg.size()}};
    return replaceFiles(files, 2);
}

// Lists whatever the current folder holds, so a leftover temporary fails a comparison with
// kJustThePair. A listing comes in no set order, hence the sort.
std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kJustThePair = {"out.bmp", "out.svg"};

TEST(ReplaceFiles, WritesEveryFileWholeAndLeavesNoTemporary) {
    ScopedTempDir folder;
    // Longer contents go first: if the second pair were written over them without truncating, the
    // rest of these 20 bytes would show behind the 6 of "bitmap".
    ASSERT_EQ(replacePair("first bitmap, longer", "first drawing, longer").error, 0);
    const GroupReplacement second = replacePair("bitmap", "drawing");
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(readFileText("out.bmp"), "bitmap");
    EXPECT_EQ(readFileText("out.svg"), "drawing");
    EXPECT_EQ(folderEntries(), kJustThePair);
}

TEST(ReplaceFiles, WritesAndFlushesEveryTemporaryBeforeAnyRename) {
    ScopedTempDir folder;
    std::filesystem::create_directory("sub");
    const std::string bitmap(100000, 'b');
    // The second file goes to another folder, so its temporary has to be there too and both
    // folders need a flush.
    const FileWrite files[] = {{"out.bmp", bitmap.data(), bitmap.size()},
                               {"sub/out.svg", "svg", 3}};
    WatchedSteps watch;
    ASSERT_EQ(replaceFiles(files, 2).error, 0);

    // At least create, write and flush for either file, then two renames: 2 x 3 + 2 = 8.
    ASSERT_GE(stepsSeen.size(), 8u);
    // The destination's name, a decimal number, 16 hex digits and the suffix. It allows no slash,
    // so a temporary in some other folder cannot match.
    const std::regex temporaryName(R"(out\.(bmp|svg)\.[0-9]+-[0-9a-f]{16}\.strandel-tmp)");
    std::vector<std::string> temporaries;
    std::size_t at = 0;
    for (const char* prefix : {"", "sub/"}) {
        ASSERT_EQ(stepsSeen[at].step, FileStep::createTemporary);
        const std::string temporary = stepsSeen[at].path;
        ASSERT_EQ(temporary.rfind(prefix, 0), 0u) << temporary;
        EXPECT_TRUE(std::regex_match(temporary.substr(std::string(prefix).size()), temporaryName))
            << temporary;
        temporaries.push_back(temporary);
        // A file may be written in several steps, so their sizes are summed: 100000 for the
        // bitmap, 3 for the drawing.
        std::size_t written = 0;
        for (++at; stepsSeen[at].step == FileStep::write; ++at) {
            EXPECT_EQ(stepsSeen[at].path, temporary);
            written += stepsSeen[at].size;
        }
        EXPECT_EQ(written, temporaries.size() == 1 ? bitmap.size() : 3u);
        // The flush has to follow the last write: renaming unflushed data could leave a name whose
        // bytes a crash then loses.
        EXPECT_EQ(stepsSeen[at].step, FileStep::flushFile);
        EXPECT_EQ(stepsSeen[at].path, temporary);
        ++at;
    }
    EXPECT_NE(temporaries[0], temporaries[1]);
    // Renames follow the order of the array, and their path is the destination, not the temporary.
    ASSERT_EQ(stepsSeen[at].step, FileStep::rename);
    EXPECT_EQ(stepsSeen[at++].path, "out.bmp");
    ASSERT_EQ(stepsSeen[at].step, FileStep::rename);
    EXPECT_EQ(stepsSeen[at++].path, "sub/out.svg");
#if !defined(_WIN32)
    // Each folder once, after every rename; Windows renames with write-through instead.
    ASSERT_EQ(stepsSeen.size(), at + 2);
    EXPECT_EQ(stepsSeen[at].step, FileStep::flushFolder);
    EXPECT_EQ(stepsSeen[at + 1].step, FileStep::flushFolder);
    // The order of the two flushes is left open, so the folders are sorted before they are
    // compared.
    std::vector<std::string> folders = {stepsSeen[at].path, stepsSeen[at + 1].path};
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{".", "sub/"}));
#else
    EXPECT_EQ(stepsSeen.size(), at);
#endif
    EXPECT_EQ(readFileText("sub/out.svg"), "svg");
}

TEST(ReplaceFiles, FailureBeforeTheRenamesLeavesThePreviousPairWhole) {
    struct Case {
        const char* what;
        PlannedFailure failure;
        std::size_t failedFile;
    };
    // The last case fails the first of the two renames, when nothing has been replaced yet, so the
    // previous pair must survive there too.
    const Case cases[] = {
        {"no room for the bitmap at all", {FileStep::write, "out.bmp", 0, ENOSPC}, 0},
        {"the disk fills up in the bitmap", {FileStep::write, "out.bmp", 5000, ENOSPC}, 0},
        {"the disk fills up in the drawing", {FileStep::write, "out.svg", 2, ENOSPC}, 1},
        {"the drawing's data cannot be flushed", {FileStep::flushFile, "out.svg", 0, EIO}, 1},
        {"the drawing's temporary cannot be created",
         {FileStep::createTemporary, "out.svg", 0, EACCES},
         1},
        {"the bitmap cannot be renamed", {FileStep::rename, "out.bmp", 0, EACCES}, 0},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        // Written with no hook in place, so the planned failure is kept for the next pair.
        ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
        GroupReplacement result;
        {
            WatchedSteps watch(recordAndFail, c.failure);
            // With 10000 bytes, the case that lets 5000 through fails partway into the bitmap.
            result = replacePair(std::string(10000, 'b'), "next drawing");
        }
        EXPECT_EQ(result.error, c.failure.error) << c.what;
        EXPECT_EQ(result.failedFile, c.failedFile) << c.what;
        // Compared without printing: a mismatch would print ten thousand bytes.
        EXPECT_TRUE(readFileText("out.bmp") == "previous bitmap") << c.what;
        EXPECT_TRUE(readFileText("out.svg") == "previous drawing") << c.what;
        EXPECT_EQ(folderEntries(), kJustThePair) << c.what;
    }
}

// A file whose bytes come in pieces: the first piece, then the end its producer
// comes to.
struct Pieces {
    std::string first;
    int ending = 0;  // 0, an errno value, or -1 for memory that runs out
};

// Passes on an error from put at once. Otherwise the ending decides, after the first piece is
// already out: 0 returns 0, EIO returns EIO, and -1 throws.
int producePieces(const void* source, PutBytes put, void* file) {
    const auto& pieces = *static_cast<const Pieces*>(source);
    const int error =
        put(file, reinterpret_cast<const unsigned char*>(pieces.first.data()), pieces.first.size());
    if (error != 0 || pieces.ending == 0) {
        return error;
    }
    if (pieces.ending < 0) {
        throw std::bad_alloc();
    }
    return pieces.ending;
}

// The producer fails after its first piece, so bytes having arrived must not count as success. A
// thrown bad_alloc has to come back as ENOMEM, not escape from replaceFiles.
TEST(ReplaceFiles, ProducedFileIsWrittenWholeOrFailsTheGroupWhenItsProducerDoes) {
    const struct {
        const char* what;
        int ending;
        int error;
    } cases[] = {
        {"a producer that comes to its end", 0, 0},
        {"a producer that fails", EIO, EIO},
        {"a producer that runs out of memory", -1, ENOMEM},
    };
    for (const auto& c : cases) {
        ScopedTempDir folder;
        ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
        // Has to outlive the call of replaceFiles, since files[1].source is a bare pointer to it.
        const Pieces pieces{"next drawing", c.ending};
        const std::string bitmap = "next bitmap";
        FileWrite files[2] = {{"out.bmp", bitmap.data(), bitmap.size()}, {"out.svg"}};
        files[1].produce = producePieces;
        files[1].source = &pieces;
        const GroupReplacement result = replaceFiles(files, 2);
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
                  c.error == 0 ? "next bitmap, next drawing" : "previous bitmap, previous drawing")
            << c.what;
        EXPECT_EQ(folderEntries(), kJustThePair) << c.what;
    }
}

// Left to the second rename, the folder would be met after the bitmap was replaced. Here
// failedFile is 1 and yet the bitmap is still the previous one.
TEST(ReplaceFiles, FolderInTheWayFailsBeforeAnyRename) {
    ScopedTempDir folder;
    ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
    std::filesystem::remove("out.svg");
    std::filesystem::create_directory("out.svg");
    const GroupReplacement result = replacePair("next bitmap", "next drawing");
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_EQ(result.failedFile, 1u);
    EXPECT_EQ(readFileText("out.bmp"), "previous bitmap");
    EXPECT_TRUE(std::filesystem::is_directory("out.svg"));
    EXPECT_EQ(folderEntries(), kJustThePair);
}

// Another user's files planted at the very names the temporaries are about to
// get, the moment before they are created.
enum class Plant { file, folder, linkToVictim, pipe };
// Read both when planting and when checking, so it must stay the same between the two.
Plant plantKind = Plant::file;
// Plants still to be made. From -1 the count moves away from 0, so planting goes on for as long as
// names are tried.
int plantsLeft = 0;
std::vector<std::string> planted;

void plantAt(const std::string& path) {
    switch (plantKind) {
        case Plant::file:
            writeFileBytes(path, {'t', 'h', 'e', 'i', 'r', 's'});
            break;
        case Plant::folder:
            std::filesystem::create_directory(path);
            break;
        case Plant::linkToVictim:
            // The target is looked up from the link's own folder, where victim also is, so writing
            // through the link would change the victim.
            std::filesystem::create_symlink("victim", path);
            break;
        case Plant::pipe:
#if !defined(_WIN32)
            // Opening a pipe for writing normally blocks until a reader comes, so using this name
            // could hang the test.
            mkfifo(path.c_str(), 0666);
#endif
            break;
    }
    planted.push_back(path);
}

// Returns 0 even after planting, so the creation goes ahead and meets the plant. A further try
// comes through here again with its new name.
int plantBeforeCreation(FileStep step, const char* path, std::size_t& /*size*/) {
    if (step == FileStep::createTemporary && plantsLeft != 0) {
        --plantsLeft;
        plantAt(path);
    }
    return 0;
}

// is_symlink looks at the entry itself without following it, so a link replaced by a plain file is
// caught. The victim is checked whatever the kind.
void expectPlantsUntouched() {
    for (const std::string& path : planted) {
        switch (plantKind) {
            case Plant::file:
                EXPECT_EQ(readFileText(path), "theirs") << path;
                break;
            case Plant::folder:
                EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
                break;
            case Plant::linkToVictim:
                EXPECT_TRUE(std::filesystem::is_symlink(path)) << path;
                break;
            case Plant::pipe:
                EXPECT_TRUE(std::filesystem::is_fifo(path)) << path;
                break;
        }
    }
    EXPECT_EQ(readFileText("victim"), "the victim's data");
}

TEST(ReplaceFiles, NothingAtATemporarysNameIsOpenedOrTakenOver) {
    std::vector<Plant> kinds = {Plant::file, Plant::folder};
#if !defined(_WIN32)
    kinds.push_back(Plant::linkToVictim);
    kinds.push_back(Plant::pipe);
#endif
    for (const Plant kind : kinds) {
        ScopedTempDir folder;
        const std::string victim = "the victim's data";
        writeFileBytes("victim", std::vector<unsigned char>(victim.begin(), victim.end()));
        plantKind = kind;
        // Cleared once for a kind and not between its two rounds, so the last check covers the
        // first round's plants too.
        planted.clear();

        // A few names taken: others are tried and the pair is written.
        plantsLeft = 3;
        {
            WatchedSteps watch(plantBeforeCreation);
            EXPECT_EQ(replacePair("bitmap", "drawing").error, 0);
        }
        // Three tries meet a plant and the next finds its name free.
        EXPECT_EQ(planted.size(), 3u);
        EXPECT_EQ(readFileText("out.bmp"), "bitmap");
        EXPECT_EQ(readFileText("out.svg"), "drawing");
        expectPlantsUntouched();

        // Every name taken: the write gives up, neither hangs nor writes through.
        plantsLeft = -1;
        GroupReplacement result;
        {
            WatchedSteps watch(plantBeforeCreation);
            result = replacePair("next bitmap", "next drawing");
        }
        // The number of tries is bounded. The failure belongs to index 0 because the bitmap's
        // temporary is created first.
        EXPECT_EQ(result.error, EEXIST);
        EXPECT_EQ(result.failedFile, 0u);
        EXPECT_EQ(readFileText("out.bmp"), "bitmap");
        EXPECT_EQ(readFileText("out.svg"), "drawing");
        expectPlantsUntouched();
    }
}

// Another run's pair written between the two renames of this one: it waits for
// the folder, so the pair on disk is one run's or the other's, never half of each.
std::atomic<int> renamesSeen{0};
std::thread otherRun;

// At the second rename the bitmap is in place and the drawing is not. If the other run did not
// wait, it would write both its files now, and this run's rename would then leave "second bitmap,
// first drawing".
int letAnotherRunIn(FileStep step, const char* /*path*/, std::size_t& /*size*/) {
    if (step == FileStep::rename && ++renamesSeen == 2) {
        otherRun = std::thread([] { replacePair("second bitmap", "second drawing"); });
        // Time for the other run to write its pair, unless it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}

TEST(ReplaceFiles, AnotherRunsPairCannotLandBetweenTheRenamesOfOne) {
    ScopedTempDir folder;
    {
        WatchedSteps watch(letAnotherRunIn);
        EXPECT_EQ(replacePair("first bitmap", "first drawing").error, 0);
        // Joined while the hook is still set, as the other thread uses it, and before the files
        // are checked.
        otherRun.join();
    }
    EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
              "second bitmap, second drawing");
    EXPECT_EQ(folderEntries(), kJustThePair);
}

#if !defined(_WIN32)
// A rename replaces the link itself, whereas opening the destination for writing would go through
// it to elsewhere.bmp.
TEST(ReplaceFiles, LinkAtTheDestinationIsReplacedAndItsTargetKept) {
    ScopedTempDir folder;
    writeFileBytes("elsewhere.bmp", {'k', 'e', 'p', 't'});
    std::filesystem::create_symlink("elsewhere.bmp", "out.bmp");
    ASSERT_EQ(replacePair("bitmap", "drawing").error, 0);
    EXPECT_FALSE(std::filesystem::is_symlink("out.bmp"));
    EXPECT_EQ(readFileText("out.bmp"), "bitmap");
    EXPECT_EQ(readFileText("elsewhere.bmp"), "kept");
}

// The second argument says whether a link is followed: with true link.bmp is the target, with
// false it is the link's own entry.
TEST(FileIdentity, TellsTheSameFileUnderAnotherName) {
    ScopedTempDir folder;
    writeFileBytes("target.bmp", {'x'});
    // Same contents as the target, so equal bytes must not pass for the same file.
    writeFileBytes("other.bmp", {'x'});
    std::filesystem::create_hard_link("target.bmp", "hard.bmp");
    std::filesystem::create_symlink("target.bmp", "link.bmp");
    const FileIdentity target = fileIdentity("target.bmp", true);
    ASSERT_TRUE(target.exists);
    // File numbers are unique only within one device, so both values have to agree.
    const auto same = [&](const FileIdentity& other) {
        return other.exists && other.device == target.device && other.file == target.file;
    };
    EXPECT_TRUE(same(fileIdentity("hard.bmp", false)));
    EXPECT_TRUE(same(fileIdentity("./target.bmp", false)));
    EXPECT_TRUE(same(fileIdentity("link.bmp", true)));
    EXPECT_FALSE(same(fileIdentity("link.bmp", false)));
    EXPECT_FALSE(same(fileIdentity("other.bmp", false)));
    EXPECT_FALSE(fileIdentity("missing.bmp", false).exists);
}
#endif

TEST(TemporaryName, StaysInTheFolderAndWithinANameLength) {
    EXPECT_EQ(folderPrefix("out.bmp"), "");
    EXPECT_EQ(folderPrefix("a/b/out.bmp"), "a/b/");
    EXPECT_EQ(folderPrefix("/out.bmp"), "/");
    const std::string longName(300, 'n');
    // The 300 characters are cut to 128. With ".42-", 16 hex digits and the 13 characters of the
    // suffix that makes 161, within 255.
    const std::string temporary = temporaryPathFor("a/" + longName, 42);
    EXPECT_EQ(temporary.rfind("a/" + std::string(128, 'n') + ".42-", 0), 0u) << temporary;
    // Less the 2 characters of "a/", since the limit is for a single name.
    EXPECT_LE(temporary.size() - 2, 255u);
    // Same arguments, different names: trying again after a taken name depends on this.
    EXPECT_NE(temporaryPathFor("out.bmp", 42), temporaryPathFor("out.bmp", 42));
}

}  // namespace

#if !defined(_WIN32)
namespace {

// Stops the process at the second rename, after the first: by `stopSignal`.
int stopSignal = SIGKILL;
// SIGKILL leaves no chance to clean up, while SIGSTOP keeps the process alive between the renames.
// The hook is set after the fork, so the count starts from 0 in each child.
int stopBetweenRenames(FileStep step, const char* /*path*/, std::size_t& /*size*/) {
    static int renames = 0;
    if (step == FileStep::rename && ++renames == 2) {
        raise(stopSignal);
    }
    return 0;
}

// A child process that starts replacing the pair and is stopped between its
// renames; it runs as `user` unless that is 0.
pid_t replaceUntilBetweenTheRenames(int signalNumber, uid_t user = 0) {
    // Set before the fork, so that the child's copy of memory has it.
    stopSignal = signalNumber;
    const pid_t child = fork();
    if (child == 0) {
        // The user id goes last: once root is given up, the other two calls would be refused.
        // Status 127 tells this failure from a death by signal.
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(127);
        }
        fileStepHook = stopBetweenRenames;
        replacePair("next bitmap", "next drawing");
        // Skips the exit handlers and unwritten stream buffers inherited from the test process.
        _exit(0);
    }
    return child;
}

TEST(ReplaceFiles, GroupKilledBetweenItsRenamesIsFinishedOnceItsProcessIsGone) {
    ScopedTempDir folder;
    ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
    const pid_t child = replaceUntilBetweenTheRenames(SIGSTOP);
    int status = 0;
    // WUNTRACED makes the wait return for a stopped child, not just for one that has ended.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
              "next bitmap, previous drawing");
    // Its process still there: another run's pair under way, left alone.
    EXPECT_TRUE(finishInterruptedGroups("").empty());
    EXPECT_EQ(readFileText("out.svg"), "previous drawing");

    kill(child, SIGKILL);
    // Reaps the child; until then its process id would still be taken.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::vector<InterruptedGroup> groups = finishInterruptedGroups("");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].processId, static_cast<std::uint32_t>(child));
    EXPECT_EQ(groups[0].files,
              (std::vector<std::string>{std::filesystem::absolute("out.bmp").string(),
                                        std::filesystem::absolute("out.svg").string()}));
    // The group is finished forwards, not undone: the drawing's temporary was complete before the
    // first rename.
    EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
              "next bitmap, next drawing");
    EXPECT_EQ(folderEntries(), kJustThePair);
    EXPECT_TRUE(finishInterruptedGroups("").empty());
}

// Another user's run killed between its renames, in a folder both can write: its
// files are not this user's to finish, even for root, who could.
TEST(ReplaceFiles, AnotherUsersInterruptedGroupIsLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to replace files as another user";
    }
    ScopedTempDir folder;
    // The child gives up root and still has to create its temporaries here.
    chmod(".", 0777);
    ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
    // Between 3000000000 and 3000099999, which fits in 32 bits.
    const uid_t otherUser = 3000000000u + static_cast<uid_t>(getpid() % 100000);
    const pid_t child = replaceUntilBetweenTheRenames(SIGKILL, otherUser);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not run as another user";
    const std::vector<std::string> left = folderEntries();
    ASSERT_EQ(left.size(), 4u) << "the pair, the second temporary and the mark";

    EXPECT_TRUE(finishInterruptedGroups("").empty());
    EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
              "next bitmap, previous drawing");
    EXPECT_EQ(folderEntries(), left);
}

// The temporary is a new file, so the old mode has to be carried over to it. Two different modes
// show that it comes from the file replaced and is not a fixed one.
TEST(ReplaceFiles, ReplacedFileKeepsItsPermissions) {
    ScopedTempDir folder;
    ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
    chmod("out.bmp", 0600);
    chmod("out.svg", 0640);
    ASSERT_EQ(replacePair("next bitmap", "next drawing").error, 0);
    struct stat bitmap {};
    struct stat svg {};
    ASSERT_EQ(stat("out.bmp", &bitmap), 0);
    ASSERT_EQ(stat("out.svg", &svg), 0);
    EXPECT_EQ(bitmap.st_mode & 0777, 0600u);
    EXPECT_EQ(svg.st_mode & 0777, 0640u);
}

// Another program holding the folder's lock and never letting go: the wait is
// said on standard error and ends, and the pair is replaced all the same.
TEST(ReplaceFiles, LockHeldElsewhereIsWaitedForAFewSecondsAtMost) {
    ScopedTempDir folder;
    ASSERT_EQ(replacePair("previous bitmap", "previous drawing").error, 0);
    const int held = open(".", O_RDONLY | O_DIRECTORY);
    // flock ties the lock to this opening of the folder, so another opening is kept out even
    // within the same process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    testing::internal::CaptureStderr();
    const GroupReplacement result = replacePair("next bitmap", "next drawing");
    const std::string said = testing::internal::GetCapturedStderr();
    close(held);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(said,
              "Waiting for the folder .: another program holds its lock\n"
              "Replacing the files in . without its lock\n");
    EXPECT_EQ(readFileText("out.bmp") + ", " + readFileText("out.svg"),
              "next bitmap, next drawing");
}

}  // namespace
#endif

}  // namespace strandel
