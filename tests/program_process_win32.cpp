/*
 * Starts the strandel program for the tests on Windows and reports its exit status and what it
 * wrote. launch() creates the process for both ways of running it: runProgram connects it to files
 * and waits for its end, while RunningProgram connects it to pipes and lets a test act in between.
 * Handles meant for the program must be inheritable, and the test closes its copies after the
 * launch. Output has its line ends turned into line feeds before a test sees it. finish() closes
 * the process and pipe handles and sets them to null, so the destructor then has nothing left to
 * end.
 */
#include <windows.h>

// Needs the types that windows.h declares.
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/test_support.h"

namespace strandel {

namespace {

// STRANDEL_BINARY is relative to the folder of the test executable.
std::filesystem::path programPath() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path folder =
        std::filesystem::path(std::wstring(self, length)).parent_path();
    // The parts that lead upwards are folded in the text alone: C:\build\tests with ..\a.exe
    // becomes C:\build\a.exe.
    return (folder / STRANDEL_BINARY).lexically_normal();
}

// One argument as the C runtime splits a command line back into argv: quoted,
// with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    // The quotes are put on unconditionally, so an empty argument still arrives as one, and spaces
    // do not split it.
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. One backslash and a quote become 2 * 1 + 1
        // = 3 backslashes and the quote; before another character the run is written as it was.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        result.push_back(c);
        backslashes = 0;
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

SECURITY_ATTRIBUTES inheritable() {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

HANDLE openInherited(const std::filesystem::path& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program in `folder` with the given handles, which must be
// inheritable, as its standard input, output and error. The caller closes its
// own copies and the returned thread and process handles.
PROCESS_INFORMATION launch(const std::string& folder, const std::vector<std::string>& arguments,
                           HANDLE in, HANDLE out, HANDLE err) {
    const std::filesystem::path program = programPath();
    std::wstring commandLine = quoted(program.wstring());
    for (const std::string& argument : arguments) {
        commandLine += L' ' + quoted(std::filesystem::path(argument).wstring());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring directory = std::filesystem::path(folder).wstring();
    // Wine now and then loses a new process before it has started, and says
    // ERROR_INTERNAL_ERROR: nothing of the program has run, so starting it
    // again is safe. Any other failure, or one that repeats, is the test's.
    constexpr int kStarts = 3;
    // Starts 1, 2 and 3 with a pause of 100 ms between them. The loop is left only by the return
    // or the throw.
    for (int start = 1;; ++start) {
        // CreateProcessW may write into the command line, so it gets a buffer of our own. The TRUE
        // lets the program inherit the handles.
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           directory.c_str(), &startup, &process)) {
            return process;
        }
        // Read at once, before another call can replace the error code.
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || start == kStarts) {
            // Its error code tells a missing program from a system that refused.
            throw std::runtime_error("CreateProcess failed with error " + std::to_string(error));
        }
        Sleep(100);
    }
}

// Drops a carriage return only when a line feed comes right after it: "a\r\nb" becomes "a\nb",
// while a lone one, or one at the very end, stays.
std::string withLineFeedEnds(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
            result.push_back(text[i]);
        }
    }
    return result;
}

// Meaningful only after the process has ended; before that Windows reports STILL_ACTIVE, 259.
// Codes of 2^31 and above, such as those of a crash, come out negative.
int exitStatus(HANDLE process) {
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return static_cast<int>(status);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Null marks a handle as closed, so it can be passed here again.
void closeIfOpen(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// Suspends or resumes every thread of the process: Windows has no call for the
// process as a whole.
void forEachThread(DWORD processId, DWORD(WINAPI* change)(HANDLE)) {
    // A snapshot of threads covers the whole system whatever process is given, hence the
    // comparison of owners below.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        // A thread may have ended since the snapshot was taken; it is passed over.
        if (thread != nullptr) {
            change(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

}  // namespace

ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const std::string& input) {
    const std::filesystem::path base(folder);
    const std::filesystem::path inputPath = base / ".stdin";
    const std::filesystem::path outPath = base / ".stdout";
    const std::filesystem::path errPath = base / ".stderr";
    writeFileBytes(inputPath.string(), std::vector<unsigned char>(input.begin(), input.end()));
    HANDLE in = openInherited(inputPath, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = openInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = openInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process = launch(folder, arguments, in, out, err);
    closeIfOpen(in);
    closeIfOpen(out);
    closeIfOpen(err);
    // There is no time limit here: a program that hangs holds up the test.
    WaitForSingleObject(process.hProcess, INFINITE);
    ProgramResult result;
    result.status = exitStatus(process.hProcess);
    closeIfOpen(process.hThread);
    closeIfOpen(process.hProcess);
    result.out = withLineFeedEnds(readFileText(outPath.string()));
    result.err = withLineFeedEnds(readFileText(errPath.string()));
    std::filesystem::remove(inputPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

// `outputRead` keeps the raw bytes that readOutputFor() has taken from the pipe, for finish() to
// put in front of the rest.
struct RunningProgram::Process {
    PROCESS_INFORMATION process{};
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    std::filesystem::path errPath;
    std::string outputRead;  // as the program wrote it, before finish()
};

RunningProgram::RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                               bool smallOutputPipe)
    : process_(std::make_unique<Process>()) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    HANDLE inputRead = nullptr;
    HANDLE outputWrite = nullptr;
    // The size is a request to the system, and 0 asks for its default.
    if (!CreatePipe(&inputRead, &process_->input, &attributes, 0) ||
        !CreatePipe(&process_->output, &outputWrite, &attributes, smallOutputPipe ? 4096 : 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    // The test's own ends stay out of the program, so its input can reach its end.
    SetHandleInformation(process_->input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(process_->output, HANDLE_FLAG_INHERIT, 0);
    process_->errPath = std::filesystem::path(folder) / ".stderr";
    HANDLE err = openInherited(process_->errPath, GENERIC_WRITE, CREATE_ALWAYS);
    process_->process = launch(folder, arguments, inputRead, outputWrite, err);
    // The program now has its own copies. If the test kept the write end of the output,
    // PeekNamedPipe would go on succeeding after the program's end, and finish() would wait for
    // its whole time limit.
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    CloseHandle(err);
}

RunningProgram::~RunningProgram() {
    if (process_->process.hProcess != nullptr) {
        TerminateProcess(process_->process.hProcess, 1);
        // TerminateProcess only asks for the end, so it is waited for before the handles go.
        WaitForSingleObject(process_->process.hProcess, INFINITE);
    }
    closeIfOpen(process_->process.hThread);
    closeIfOpen(process_->process.hProcess);
    closeIfOpen(process_->input);
    closeIfOpen(process_->output);
}

// Fewer bytes written than given counts as a failure too.
void RunningProgram::writeInput(const std::string& text) {
    DWORD written = 0;
    if (!WriteFile(process_->input, text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr) ||
        written != text.size()) {
        throw std::runtime_error("writing the program's input failed");
    }
}

void RunningProgram::closeInput() {
    closeIfOpen(process_->input);
}

// Windows counts suspensions for each thread, so every pause() needs a resume() of its own before
// the program runs on.
void RunningProgram::pause() {
    forEachThread(process_->process.dwProcessId, SuspendThread);
}

void RunningProgram::resume() {
    forEachThread(process_->process.dwProcessId, ResumeThread);
}

const std::string& RunningProgram::readOutputFor(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::string& out = process_->outputRead;
    while (secondsSince(start) < seconds) {
        DWORD available = 0;
        // Looking first keeps ReadFile from blocking past `seconds`. A failure means that the
        // other end is closed.
        if (!PeekNamedPipe(process_->output, nullptr, 0, nullptr, &available, nullptr)) {
            break;
        }
        if (available == 0) {
            Sleep(5);
            continue;
        }
        char buffer[4096];
        DWORD count = 0;
        ReadFile(process_->output, buffer, sizeof buffer, &count, nullptr);
        out.append(buffer, count);
    }
    // Converted afresh from all the raw bytes: a read may end between "\r" and "\n", and
    // converting piece by piece would leave that "\r" in.
    out_ = withLineFeedEnds(out);
    return out_;
}

// Reads until the pipe breaks, so a full pipe cannot stall the program. The input stays open
// meanwhile: a program that reads to the end of its input needs closeInput() first.
FinishedProgram RunningProgram::finish(double limitSeconds) {
    FinishedProgram result;
    const auto start = std::chrono::steady_clock::now();
    const HANDLE process = process_->process.hProcess;
    result.ended = true;
    std::string out;
    for (;;) {
        // An anonymous pipe cannot be waited on: look, and wait on the process meanwhile.
        DWORD available = 0;
        if (!PeekNamedPipe(process_->output, nullptr, 0, nullptr, &available, nullptr)) {
            break;  // the program and all its threads are gone
        }
        if (available > 0) {
            char buffer[4096];
            DWORD count = 0;
            ReadFile(process_->output, buffer, sizeof buffer, &count, nullptr);
            out.append(buffer, count);
            continue;
        }
        // Looked at only when the pipe is empty, so what has already been written is collected
        // before the program is ended. Its status is then 1.
        if (secondsSince(start) > limitSeconds) {
            result.ended = false;
            TerminateProcess(process, 1);
            break;
        }
        // A pause of at most 5 ms before the next look, cut short when the process ends.
        WaitForSingleObject(process, 5);
    }
    // The pipe can break shortly before the process is gone, and the exit code and times are final
    // only afterwards.
    WaitForSingleObject(process, INFINITE);
    result.status = exitStatus(process);
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    // A FILETIME is a 64-bit count in two halves: a high part of 1 and a low part of 0 make
    // 4294967296 units of 100 ns. Divided by 1e7 below, 25000000 units are 2.5 seconds.
    const auto hundredNanoseconds = [](FILETIME time) {
        return static_cast<double>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
    };
    result.cpuSeconds = (hundredNanoseconds(kernel) + hundredNanoseconds(user)) / 1e7;
    // Joined before the conversion, so that a line end split between readOutputFor() and this
    // function is still recognised.
    result.out = withLineFeedEnds(process_->outputRead + out);
    result.err = withLineFeedEnds(readFileText(process_->errPath.string()));
    closeIfOpen(process_->process.hThread);
    closeIfOpen(process_->process.hProcess);
    closeIfOpen(process_->input);
    closeIfOpen(process_->output);
    return result;
}

}  // namespace strandel
