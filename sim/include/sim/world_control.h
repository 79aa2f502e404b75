// Action lines read while the program runs from a named pipe that a host made (or from any
// readable file), each applied through a WorldDriver as it arrives. On POSIX, and on Windows
// for the COM server DLL (brindle.exe under wine reading a host's named pipe).
//
// A writer may come and go: when it closes the pipe, a last line without a line feed is
// applied too, and the next writer to open the pipe goes on. The reader never waits for a
// writer in a way that stop() cannot end.
#pragma once

#include <memory>
#include <string>

#include "sim/world_file.h"

namespace sim {

class ControlPipe {
public:
    // Opens `path` for reading without waiting for a writer. nullptr and `error` (starting
    // with the path) when it cannot be opened. Bad lines are told through driver.report(),
    // as "<path>:<line number>: <what is wrong>".
    static std::unique_ptr<ControlPipe> open(const std::string& path, WorldDriver& driver, std::string& error);
    ~ControlPipe();
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;

    // Reads and applies lines on a thread of its own until stop().
    void start();
    // Ends the reading (a line under way is finished first) and waits for the thread.
    void stop();

    struct State;

private:
    explicit ControlPipe(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace sim
