/*
 * Sets up the simulated devices as the options ask, and stops the control pipe and timeline on
 * destruction. A WorldDriver is made only for a world file or world control; the plain default
 * world has none.
 */
#ifndef _WIN32

#include "app/simulated_world.h"

#include <sim/world.h>

namespace app {

SimulatedWorld::~SimulatedWorld() {
    // The pipe was opened on *driver_, so it stops before the driver does.
    if (control_) control_->stop();
    if (driver_) driver_->stopTimeline();
}

std::optional<std::string> SimulatedWorld::start(const Options& options) {
    // Nobody reads what the devices saw in this process; keeping it would only grow.
    sim::world().setTraceLimit(0);
    std::string error;
    if (options.world) {
        driver_ = sim::WorldDriver::installFile(*options.world, error);
        if (!driver_) return error;
    } else if (options.worldControl) {
        driver_ = sim::WorldDriver::installDefault();
    } else {
        sim::world().installDefault();
    }
    if (options.worldControl) {
        // One of the first two branches above has set driver_ whenever worldControl is given.
        control_ = sim::ControlPipe::open(*options.worldControl, *driver_, error);
        if (!control_) return "--world-control " + error;
        control_->start();
    }
    if (driver_) driver_->startTimeline();
    return std::nullopt;
}

}  // namespace app

#endif
