#include "tests/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

void putLittleEndian(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value,
                     int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// The program's argument vector; points into `arguments`, which must outlive it.
std::vector<char*> programArgv(std::vector<std::string>& arguments) {
    static std::string program = STRANDEL_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

}  // namespace

std::vector<unsigned char> bitmapHeaderBytes(const BitmapHeader& header) {
    std::vector<unsigned char> bytes(54, 0);
    bytes[0] = static_cast<unsigned char>(header.signature[0]);
    bytes[1] = static_cast<unsigned char>(header.signature[1]);
    putLittleEndian(bytes, 10, header.pixelOffset, 4);
    putLittleEndian(bytes, 14, header.infoSize, 4);
    putLittleEndian(bytes, 18, static_cast<std::uint32_t>(header.width), 4);
    putLittleEndian(bytes, 22, static_cast<std::uint32_t>(header.height), 4);
    putLittleEndian(bytes, 26, 1, 2);
    putLittleEndian(bytes, 28, header.bitsPerPixel, 2);
    return bytes;
}

std::vector<unsigned char> bitmap24File(std::int32_t width, std::int32_t height,
                                        const std::vector<PackedColor>& pixels, std::uint32_t gap) {
    BitmapHeader header;
    header.width = width;
    header.height = height;
    header.pixelOffset = 54 + gap;
    header.infoSize = 40 + gap;
    std::vector<unsigned char> bytes = bitmapHeaderBytes(header);
    bytes.resize(bytes.size() + gap, 0);
    const std::size_t rowSize = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    for (std::int32_t r = 0; r < height; ++r) {
        std::vector<unsigned char> row(rowSize, 0);
        for (std::int32_t x = 0; x < width; ++x) {
            const PackedColor color = pixels[(height - 1 - r) * width + x];
            row[3 * x] = static_cast<unsigned char>(colorBlue(color));
            row[3 * x + 1] = static_cast<unsigned char>(colorGreen(color));
            row[3 * x + 2] = static_cast<unsigned char>(colorRed(color));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    putLittleEndian(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    return bytes;
}

std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

ScopedTempDir::ScopedTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "strandel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const std::string& input) {
    const std::string inputPath = folder + "/.stdin";
    const std::string outPath = folder + "/.stdout";
    const std::string errPath = folder + "/.stderr";
    writeFileBytes(inputPath, std::vector<unsigned char>(input.begin(), input.end()));
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = programArgv(copies);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(inputPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFileText(outPath);
    result.err = readFileText(errPath);
    std::filesystem::remove(inputPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

RunningProgram::RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                               bool smallOutputPipe) {
    // A write to a program that has already ended must fail, not end the tests.
    signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    // Close-on-exec, so that no other program started meanwhile holds these pipes open.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    if (smallOutputPipe) {
        fcntl(output[0], F_SETPIPE_SZ, 4096);
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = programArgv(copies);
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeIfOpen(input_);
    closeIfOpen(output_);
}

void RunningProgram::writeInput(const std::string& text) {
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("writing the program's input failed");
    }
}

void RunningProgram::closeInput() {
    closeIfOpen(input_);
}

void RunningProgram::pause() {
    kill(pid_, SIGSTOP);
}

void RunningProgram::resume() {
    kill(pid_, SIGCONT);
}

FinishedProgram RunningProgram::finish(double limitSeconds) {
    FinishedProgram result;
    const auto start = std::chrono::steady_clock::now();
    result.ended = true;
    for (;;) {
        const double left = limitSeconds - secondsSince(start);
        pollfd ready{output_, POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left * 1000) + 1) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            result.ended = false;
            kill(pid_, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the program and all its threads are gone
        }
        result.out.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    closeIfOpen(input_);
    closeIfOpen(output_);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

bool waitForFile(const std::string& path, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!fileExists(path)) {
        if (secondsSince(start) > limitSeconds) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
