#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "strandel/pixels.h"

namespace strandel {

// Header fields of a hand-made 24-bit BMP; the defaults give the classic 54-byte layout.
struct BitmapHeader {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t pixelOffset = 54;
    std::uint32_t infoSize = 40;
    char signature[2] = {'B', 'M'};
};

std::vector<unsigned char> bitmapHeaderBytes(const BitmapHeader& header);

// A whole 24-bit file of `pixels` (top row first), rows bottom-up and padded,
// with `gap` zero bytes between the 54-byte header and the rows.
std::vector<unsigned char> bitmap24File(std::int32_t width, std::int32_t height,
                                        const std::vector<PackedColor>& pixels,
                                        std::uint32_t gap = 0);

std::vector<unsigned char> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::string readFileText(const std::string& path);
bool fileExists(const std::string& path);

// A fresh folder that is made the working directory for the object's lifetime.
class ScopedTempDir {
  public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

// The program's console output comes back with its lines ending in LF everywhere;
// on Windows the program itself ends them with CR LF.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program in `folder` with `arguments`, standard input read from
// `input` (an empty string gives an input at its end).
ProgramResult runProgram(const std::string& folder, const std::vector<std::string>& arguments,
                         const std::string& input = "");

#if !defined(_WIN32)
// What a program run by a test is confined to; 0 leaves each as it is.
struct ChildLimits {
    std::uint64_t addressSpaceBytes = 0;
    // The processes and threads its user may have; a limit that binds only a user
    // other than root, given in `userId`, who must then be able to write `folder`.
    std::uint64_t processes = 0;
    std::uint32_t userId = 0;
};

// runProgram with the program confined to `limits`.
ProgramResult runProgramConfined(const std::string& folder,
                                 const std::vector<std::string>& arguments,
                                 const ChildLimits& limits);

// The program's code run in a child of the test process, so that it can fail or
// interrupt file steps through `hook`, in the current folder, its standard input
// at its end.
ProgramResult runInChild(const std::vector<std::string>& arguments, FileStepHook hook);

// runProgram with the program's address space limited to `addressSpaceBytes`.
ProgramResult runProgramWithin(const std::string& folder, const std::vector<std::string>& arguments,
                               std::uint64_t addressSpaceBytes);
#endif

struct FinishedProgram {
    bool ended = false;  // false when it outlived its time limit and was killed
    int status = -1;
    std::string out;
    std::string err;
    double cpuSeconds = 0;
};

// The built program running in `folder`, its standard input a pipe the test writes
// and closes, its standard output a pipe the test reads, its standard error the file
// ".stderr" in `folder`. The program is killed when the object goes while it still
// runs.
class RunningProgram {
  public:
    // `smallOutputPipe` shrinks the output pipe to one page, so that a program whose
    // output is not read blocks after a few hundred progress lines.
    RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                   bool smallOutputPipe = false);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void writeInput(const std::string& text);
    void closeInput();
    void pause();   // stops every thread of the program
    void resume();  // lets them go on
#if !defined(_WIN32)
    void signal(int number);
    // Bytes written to the output pipe and not yet read.
    int outputWaiting();
#endif
    // Reads the output that arrives within `seconds`; finish() returns it too.
    // Returns all the output read so far.
    const std::string& readOutputFor(double seconds);
    // Reads the output until the program closes it and collects its status and
    // processor time; kills it after `limitSeconds`.
    FinishedProgram finish(double limitSeconds = 120);

  private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::string out_;
};

// Sleeps in short steps until `path` exists; false after `limitSeconds`.
bool waitForFile(const std::string& path, double limitSeconds = 120);

}  // namespace strandel
