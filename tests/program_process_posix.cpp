/*
 * Starts the strandel program for the tests on a POSIX system and reports its exit status and what
 * it wrote. The functions that run it to its end fork a child whose standard streams are files,
 * wait for it, then read those files and delete them. RunningProgram instead holds pipes to a live
 * child, so that a test can feed, stop or signal it and read its output meanwhile. finish() drains
 * the output pipe, reaps the child and empties the shared Process, which leaves the destructor
 * nothing to kill. A status of 127 can mean that the program was never reached.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "driver/run.h"
#include "tests/test_support.h"

namespace strandel {

namespace {

// The program's argument vector; points into `arguments`, which must outlive it.
std::vector<char*> programArgv(std::vector<std::string>& arguments) {
    // Static, because the first pointer in argv must stay valid after this function has returned.
    static std::string program = STRANDEL_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // execv finds the end of the vector by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The -1 makes a second call do nothing, so closeInput(), finish() and the destructor can each
// close the same pipe end.
void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// In the child, before it becomes the program: false when a limit cannot be set.
bool confine(const ChildLimits& limits) {
    // Soft and hard limit are the same, so the program cannot raise its own. A field of 0 means
    // that this limit is not set.
    const rlimit addressSpace{limits.addressSpaceBytes, limits.addressSpaceBytes};
    if (limits.addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &addressSpace) != 0) {
        return false;
    }
    // The user first: root's processes are not counted against the limit.
    if (limits.userId != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(limits.userId) != 0 || setuid(limits.userId) != 0)) {
        // Groups and group change before the user: once setuid has given up root, the other two
        // calls would be refused.
        return false;
    }
    const rlimit processes{limits.processes, limits.processes};
    return limits.processes == 0 || setrlimit(RLIMIT_NPROC, &processes) == 0;
}

// Runs the program as runProgram does, confined to `limits`.
ProgramResult runProgramLimited(const std::string& folder,
                                const std::vector<std::string>& arguments, const std::string& input,
                                const ChildLimits& limits) {
    const std::string inputPath = folder + "/.stdin";
    const std::string outPath = folder + "/.stdout";
    const std::string errPath = folder + "/.stderr";
    // Input and output are files and not pipes, so neither side can block on a full pipe while the
    // parent just waits.
    writeFileBytes(inputPath, std::vector<unsigned char>(input.begin(), input.end()));
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = programArgv(copies);
    const pid_t child = fork();
    if (child == 0) {
        // The files are opened before chdir, so that a relative `folder` still means the parent's,
        // and before confine(), so that neither the new user nor the address space limit can get
        // in the way.
        const int in = open(inputPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) {
            // _exit and not exit: the child must not run the parent's exit handlers or flush its
            // copy of the parent's stdio buffers.
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!confine(limits)) {
            _exit(127);
        }
        // Returns only if it fails. This comes after chdir, so a relative STRANDEL_BINARY would be
        // looked up from `folder`.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    // A program ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFileText(outPath);
    result.err = readFileText(errPath);
    std::filesystem::remove(inputPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace

ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const std::string& input) {
    return runProgramLimited(folder, arguments, input, {});
}

ProgramResult runProgramConfined(const std::string& folder,
                                 const std::vector<std::string>& arguments,
                                 const ChildLimits& limits) {
    return runProgramLimited(folder, arguments, "", limits);
}

// Calls runStrandel in a forked copy of the test process instead of starting the program, which is
// what lets `hook`, a function of the tests, be installed. The assignment changes only the child's
// fileStepHook. It takes no folder: the streams and relative arguments belong to the current
// directory.
ProgramResult runInChild(const std::vector<std::string>& arguments, FileStepHook hook) {
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        fileStepHook = hook;
        std::vector<const char*> argv = {"strandel"};
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        const int status = runStrandel(static_cast<int>(argv.size()), argv.data());
        // _exit does not flush stdio, so text still in the buffer would be missing from .stdout.
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFileText(".stdout");
    result.err = readFileText(".stderr");
    std::filesystem::remove(".stdout");
    std::filesystem::remove(".stderr");
    return result;
}

ProgramResult runProgramWithin(const std::string& folder, const std::vector<std::string>& arguments,
                               std::uint64_t addressSpaceBytes) {
    ChildLimits limits;
    limits.addressSpaceBytes = addressSpaceBytes;
    return runProgramLimited(folder, arguments, "", limits);
}

// The pid stays above 0 from the fork until finish() has reaped the child. The descriptors are the
// test's ends of the two pipes.
struct RunningProgram::Process {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string errPath;
};

RunningProgram::RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                               bool smallOutputPipe)
    : process_(std::make_unique<Process>()) {
    // A write to a program that has already ended must fail, not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    // Close-on-exec, so that no other program started meanwhile holds these pipes open.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    if (smallOutputPipe) {
        // With one page of room, a program that writes more than that blocks until the test reads.
        fcntl(output[0], F_SETPIPE_SZ, 4096);
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = programArgv(copies);
    process_->errPath = folder + "/.stderr";
    process_->pid = fork();
    if (process_->pid == 0) {
        const int err = open(process_->errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        // The copies made by dup2 do not inherit close-on-exec: they survive execv, while the
        // original pipe ends close there.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held the write end of the output, reading would never come to an end of
    // file.
    close(input[0]);
    close(output[1]);
    process_->input = input[1];
    process_->output = output[0];
}

// Without finish() the child may still run or be paused. SIGKILL ends a stopped process too, and
// waitpid leaves no zombie behind.
RunningProgram::~RunningProgram() {
    if (process_->pid > 0) {
        kill(process_->pid, SIGKILL);
        waitpid(process_->pid, nullptr, 0);
    }
    closeIfOpen(process_->input);
    closeIfOpen(process_->output);
}

void RunningProgram::writeInput(const std::string& text) {
    // A short write counts as a failure as well.
    if (write(process_->input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("writing the program's input failed");
    }
}

void RunningProgram::closeInput() {
    closeIfOpen(process_->input);
}

void RunningProgram::pause() {
    kill(process_->pid, SIGSTOP);
}

void RunningProgram::resume() {
    kill(process_->pid, SIGCONT);
}

// To be called before finish(), as are pause() and resume(): afterwards the pid is -1, which kill
// takes to mean every process it may signal.
void RunningProgram::signal(int number) {
    kill(process_->pid, number);
}

// Counts the bytes in the pipe without taking them out; 0 also stands for a failed query.
int RunningProgram::outputWaiting() {
    int waiting = 0;
    return ioctl(process_->output, FIONREAD, &waiting) == 0 ? waiting : 0;
}

// Keeps collecting for the whole time, even once something has arrived, and stops early only when
// the output ends or a read fails. The result is everything read since the start.
const std::string& RunningProgram::readOutputFor(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    for (double left = seconds; left > 0; left = seconds - secondsSince(start)) {
        pollfd ready{process_->output, POLLIN, 0};
        // The added millisecond rounds up: with 0.0004 s left the cast gives 0, and poll would
        // spin instead of waiting.
        if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(process_->output, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        out_.append(buffer, static_cast<std::size_t>(count));
    }
    return out_;
}

// Waits for the end of the output, not of the process, so the pipe cannot fill up and stall the
// program. The input stays open until then: a program that reads to the end of its input needs
// closeInput() first.
FinishedProgram RunningProgram::finish(double limitSeconds) {
    FinishedProgram result;
    const auto start = std::chrono::steady_clock::now();
    result.ended = true;
    result.out = out_;
    for (;;) {
        const double left = limitSeconds - secondsSince(start);
        pollfd ready{process_->output, POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left * 1000) + 1) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            // Time is up. The kill lets wait4 below return, and the status becomes 137.
            result.ended = false;
            kill(process_->pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t count = read(process_->output, buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the program and all its threads are gone
        }
        result.out.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    // wait4 gives the usage of this one child, where getrusage would add up all children waited
    // for.
    rusage usage{};
    wait4(process_->pid, &status, 0, &usage);
    // The number may now be given to another process, which the destructor must not kill.
    process_->pid = -1;
    closeIfOpen(process_->input);
    closeIfOpen(process_->output);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFileText(process_->errPath);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace strandel
