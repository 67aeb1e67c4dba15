/*
 * Runs the program on a pseudo-terminal and gathers what it shows. The constructor forks a session
 * leader, which either becomes the program or starts it in a background process group and reports
 * its process id as the terminal's first line. Bytes read from the master end collect in shown_,
 * which readFor returns and finish copies into its result. finish also reaps the leader and sets
 * leader_ to -1, after which the destructor sends no signals and only closes the terminal.
 */
#include "tests/terminal_session_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace strandel {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A program killed by SIGKILL, signal 9, gives 137. In the background placement the leader has
// already converted the program's status and exits with it, so 137 or 250 passes through here
// unchanged as an exit status.
int statusAsShellReports(int status) {
    if (WIFSTOPPED(status)) {
        return kStoppedStatus;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs in a forked child only. argv points into `program` and `arguments`, which both stay alive
// because the function does not return. _exit leaves without the exit handlers and stream flushing
// that the child inherited from the test process.
[[noreturn]] void execProgram(const std::string& folder, std::vector<std::string> arguments) {
    static std::string program = STRANDEL_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) == 0) {
        execv(argv[0], argv.data());
    }
    _exit(127);
}

// A relative path is resolved in the current folder, so callers change to the program's folder
// first.
void redirect(int descriptor, const char* path) {
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        _exit(127);
    }
    dup2(file, descriptor);
    close(file);
}

// The session leader of the background placement: starts the program in a process
// group of its own, moves it to the foreground on SIGUSR1 and exits with its status
// once it ends, or with kStoppedStatus (after killing it) once it stops.
[[noreturn]] void leadBackgroundSession(const std::string& folder,
                                        const std::vector<std::string>& arguments) {
    sigset_t awaited;
    sigemptyset(&awaited);
    sigaddset(&awaited, SIGUSR1);
    sigaddset(&awaited, SIGCHLD);
    // Blocked before the fork, so that a signal arriving before sigwait stays pending instead of
    // being lost or ending the leader.
    sigprocmask(SIG_BLOCK, &awaited, nullptr);
    const pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        // The signal mask survives both fork and exec; without this the program would start with
        // SIGUSR1 and SIGCHLD blocked.
        sigprocmask(SIG_UNBLOCK, &awaited, nullptr);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        redirect(STDOUT_FILENO, ".stdout");
        redirect(STDERR_FILENO, ".stderr");
        execProgram(folder, arguments);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(program, program);
    // The test reads the program's id from the terminal.
    dprintf(STDOUT_FILENO, "%d\n", static_cast<int>(program));
    for (;;) {
        int received = 0;
        sigwait(&awaited, &received);
        if (received == SIGUSR1) {
            // A process that changes the foreground from the background is stopped
            // unless it ignores that.
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, program);
            continue;
        }
        int status = 0;
        // WUNTRACED makes a stop count as well as an end. With nothing to report, WNOHANG returns
        // 0 and the loop waits for the next signal.
        if (waitpid(program, &status, WNOHANG | WUNTRACED) == program) {
            if (WIFSTOPPED(status)) {
                kill(program, SIGKILL);
                waitpid(program, nullptr, 0);
            }
            _exit(statusAsShellReports(status));
        }
    }
}

}  // namespace

TerminalSession::TerminalSession(const std::string& folder,
                                 const std::vector<std::string>& arguments, Placement placement,
                                 int columns, bool errorToFile) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = static_cast<unsigned short>(columns);
    leader_ = forkpty(&master_, nullptr, nullptr, &size);
    if (leader_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (leader_ == 0) {
        if (placement == Placement::background) {
            leadBackgroundSession(folder, arguments);
        }
        if (errorToFile && chdir(folder.c_str()) == 0) {
            redirect(STDERR_FILENO, ".stderr");
        }
        execProgram(folder, arguments);
    }
    // Keeps programs that the test process starts later from inheriting the master end and holding
    // this terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (placement == Placement::foreground) {
        // The forked child became the program through exec, so both ids are the same.
        program_ = leader_;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    while (shown_.find('\n') == std::string::npos && secondsSince(start) < 60) {
        readAvailable(100);
    }
    // stol stops at the line end; the id's line is then removed, so that shown_ holds only what
    // came after it.
    program_ = static_cast<pid_t>(std::stol(shown_));
    shown_.erase(0, shown_.find('\n') + 1);
}

TerminalSession::~TerminalSession() {
    if (leader_ > 0) {
        if (program_ != leader_) {
            kill(program_, SIGKILL);
        }
        kill(leader_, SIGKILL);
        waitpid(leader_, nullptr, 0);
    }
    close(master_);
}

void TerminalSession::type(const std::string& text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("typing on the terminal failed");
    }
}

bool TerminalSession::bringToForeground() {
    kill(leader_, SIGUSR1);
    const auto start = std::chrono::steady_clock::now();
    // The leader changes the foreground group in its own time after the signal, so the change is
    // polled for on the master end.
    while (tcgetpgrp(master_) != program_) {
        if (secondsSince(start) > 10) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Appends at most one buffer of 4096 bytes, waiting for it up to the given time. A timeout or a
// failed read adds nothing, so callers loop against their own clock.
void TerminalSession::readAvailable(int waitMilliseconds) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, waitMilliseconds) <= 0) {
        return;
    }
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count > 0) {
        shown_.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string TerminalSession::readFor(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < seconds) {
        readAvailable(10);
    }
    return shown_;
}

TerminalSession::Ended TerminalSession::finish(double limitSeconds) {
    Ended result;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        // The terminal is read all along: a full terminal would hold the program up.
        readAvailable(10);
        if (waitpid(leader_, &status, WNOHANG) == leader_) {
            result.ended = true;
            break;
        }
        if (secondsSince(start) > limitSeconds) {
            // In the background placement the program is a process apart from the leader, and
            // killing the leader alone would not end it. `ended` stays false on this path.
            kill(program_, SIGKILL);
            kill(leader_, SIGKILL);
            waitpid(leader_, &status, 0);
            break;
        }
    }
    // A reaped process id may be given to another process, so the destructor must not signal it.
    leader_ = -1;
    // What the program wrote last is still in the terminal once it has ended.
    for (;;) {
        pollfd ready{master_, POLLIN, 0};
        char buffer[4096];
        // A zero timeout takes what is already there without waiting; a read that fails because
        // the other end is closed also ends the loop.
        if (poll(&ready, 1, 0) <= 0) {
            break;
        }
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        shown_.append(buffer, static_cast<std::size_t>(count));
    }
    result.status = statusAsShellReports(status);
    result.terminal = shown_;
    return result;
}

}  // namespace strandel
