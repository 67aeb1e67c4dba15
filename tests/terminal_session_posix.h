#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace strandel {

// A session of its own whose controlling terminal is a pseudo-terminal; the test
// holds the terminal's other end. Every process of the session is killed when the
// object goes.
class TerminalSession {
  public:
    enum class Placement {
        // The program leads the session, in the foreground, with standard input,
        // output and error on the terminal.
        foreground,
        // A session leader starts the program in a process group of its own, in
        // the background, with standard input on the terminal and standard output
        // and error in the files ".stdout" and ".stderr" of its folder. The leader
        // brings it to the foreground on bringToForeground.
        background,
    };

    // `errorToFile`, in the foreground only: standard error in ".stderr" instead.
    TerminalSession(const std::string& folder, const std::vector<std::string>& arguments,
                    Placement placement, int columns = 100, bool errorToFile = false);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    pid_t programPid() const { return program_; }

    // Types `text` on the terminal.
    void type(const std::string& text);

    // Makes the program's process group the terminal's foreground; false when the
    // terminal does not show it there within a few seconds.
    bool bringToForeground();

    struct Ended {
        bool ended = false;  // false when it outlived `limitSeconds` and was killed
        // The program's status, as a shell reports it; 250 when it was stopped.
        int status = -1;
        std::string terminal;  // every byte the terminal showed
    };

    // Reads the terminal until the session ends; kills it after `limitSeconds`.
    Ended finish(double limitSeconds = 120);

    // Reads what the terminal shows until `seconds` have passed.
    std::string readFor(double seconds);

  private:
    void readAvailable(int waitMilliseconds);

    pid_t leader_ = -1;
    pid_t program_ = -1;
    int master_ = -1;
    std::string shown_;
};

// Status of a program that was stopped instead of ending.
constexpr int kStoppedStatus = 250;

}  // namespace strandel
