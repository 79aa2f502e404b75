// The one table of what serves each command a camera gets: the session, or an operation
// of the camera's driver, and whether it needs an open session. Both protocols route
// through it.
#pragma once

#include <memory>
#include <optional>

#include "app/command_completion.h"
#include "app/request.h"
#include "camera/camera.h"

namespace app {

// One accepted command on its way to the camera.
struct Job {
    const Request& request;
    // Protocol 2: command_done is written when the last holder lets go. An operation that
    // goes on after its line has been handled keeps a copy until it ends; null in protocol 1.
    std::shared_ptr<CommandCompletion> completion;
};

// A route runs on the camera's worker.
struct Route {
    Command command;
    // The driver's operation that serves the command; none when every camera has it.
    std::optional<camera::Operation> operation;
    bool needsSession;
    void (*run)(camera::Camera&, Job&);
};

// The row for the command on this camera, whatever its session; null when the camera's
// driver has no such operation. Shutdown and list have no row: they need no camera.
const Route* findRoute(Command command, const camera::Camera& target);

}  // namespace app
