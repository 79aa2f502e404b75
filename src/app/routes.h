// The one table of which operation serves a command on which kind of camera, and whether
// it needs an open session. Both protocols route through it.
#pragma once

#include <memory>

#include "app/command_completion.h"
#include "app/request.h"
#include "discovery/registry.h"

namespace app {

// One accepted command on its way to the camera.
struct Job {
    const Request& request;
    // Protocol 2: command_done is written when the last holder lets go. An operation that
    // goes on after its line has been handled keeps a copy until it ends; null in protocol 1.
    std::shared_ptr<CommandCompletion> completion;
};

struct Route {
    Command command;
    bool (*serves)(const discovery::CameraRecord&);  // the kinds of camera this row is for
    bool needsSession;
    void (*run)(discovery::CameraRecord&, Job&);
};

// The row for the command on this camera, whatever its session; null when the camera's
// maker has no such operation. Shutdown and list have no row: they need no camera.
const Route* findRoute(Command command, const discovery::CameraRecord& record);

}  // namespace app
