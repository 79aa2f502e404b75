// A program started on two pipes: its standard input is this process's to write, its
// standard output this process's to read; its standard error is inherited. The one way
// tests and benchmarks start a child. No test framework here: benchmarks use it too.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Exit {
        int status = -1;         // exit status, or 128 + the signal that ended it
        rusage usage{};          // what it used
        Clock::duration wall{};  // from its start until it was reaped
    };

    // Starts args[0] (a path, or a name looked up in PATH) with the other arguments and
    // with the NAME=value settings added to its environment. Throws when there are no pipes
    // or no process; a program that cannot run exits 127.
    explicit ChildProcess(std::vector<std::string> args, const std::vector<std::string>& environment = {});
    // Closes both pipes; a child still running is killed (SIGKILL) and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    // The read end of its standard output, -1 once closed.
    int output() const { return out_; }

    // Writes all the bytes; false when its input is closed or the child stopped reading.
    bool write(std::string_view bytes);
    void closeInput();
    // Closes the read end of its standard output, as a reader that goes away does.
    void closeOutput();

    // Waits for it to end: the exit, or nothing when `timeout` passed first.
    std::optional<Exit> wait(std::chrono::milliseconds timeout);
    Exit wait();

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    Clock::time_point started_;
    std::optional<Exit> exit_;
};

}  // namespace testing_support
