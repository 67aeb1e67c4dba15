// Standard output whose reader goes away, as with "strandel x.bmp 100000 | head -1":
// the search goes on without printing and still writes its files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/search_files.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

struct HeadRun {
    int status = -1;
    std::string firstLine;
    std::string err;
};

// Runs the program in the current folder, reads the first line of its standard
// output and closes the pipe, as "head -1" does.
HeadRun runIntoHead(std::vector<std::string> arguments) {
    std::string program = STRANDEL_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    // A pipe of one page, which a few hundred progress lines outgrow.
    fcntl(output[0], F_SETPIPE_SZ, 4096);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0) {
            _exit(127);
        }
        // An ignored signal stays ignored across exec: the program must see the
        // default, which ends a process that writes to a closed pipe.
        signal(SIGPIPE, SIG_DFL);
        dup2(in, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    HeadRun result;
    char byte = 0;
    while (read(output[0], &byte, 1) == 1 && byte != '\n') {
        result.firstLine += byte;
    }
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFileText(".stderr");
    return result;
}

TEST(ClosedOutput, SearchGoesOnQuietlyAndWritesItsFiles) {
    ScopedTempDir folder;
    writeTarget("target.bmp", patternedPicture(40, 30, 6));
    // Far more progress than the pipe holds, so that printing meets the closed pipe;
    // few iterations, which take long under ThreadSanitizer.
    const std::vector<std::string> arguments = {"target.bmp", "2001",      "--seed",
                                                "8",          "--threads", "1"};
    ASSERT_EQ(runProgram(folder.path(), arguments).status, 0);
    const std::vector<unsigned char> completeBitmap = readFileBytes("out.bmp");
    const std::string completeSvg = readFileText("out.svg");
    std::filesystem::remove("out.bmp");
    std::filesystem::remove("out.svg");

    const HeadRun run = runIntoHead(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.firstLine.rfind("0001 Distance: ", 0), 0u) << run.firstLine;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    // The whole run's files, not those of the moment the output went away.
    EXPECT_TRUE(readFileBytes("out.bmp") == completeBitmap);
    EXPECT_TRUE(readFileText("out.svg") == completeSvg);
}

}  // namespace

}  // namespace strandel
