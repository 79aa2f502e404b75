// The native build's world: the default three cameras, or the world file of --world, and
// the action lines of --world-control, for as long as this object lives.
#pragma once

#ifndef _WIN32

#include <memory>
#include <optional>
#include <string>

#include <sim/world_control.h>
#include <sim/world_file.h>

#include "app/options.h"

namespace app {

class SimulatedWorld {
public:
    SimulatedWorld() = default;
    ~SimulatedWorld();
    SimulatedWorld(const SimulatedWorld&) = delete;
    SimulatedWorld& operator=(const SimulatedWorld&) = delete;

    // Installs the world the options ask for and starts its timeline and control pipe;
    // the message (without the program's name) when the world file or the control pipe
    // cannot be used. Nothing is written to standard output either way.
    std::optional<std::string> start(const Options& options);

private:
    std::unique_ptr<sim::WorldDriver> driver_;
    std::unique_ptr<sim::ControlPipe> control_;
};

}  // namespace app

#endif
