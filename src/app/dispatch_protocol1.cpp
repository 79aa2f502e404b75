/*
 * Serves a line from the set of commands found in it, not from a single parsed command. It takes
 * the protocol turn, picks the camera under the list lock, then runs the matching routes through
 * runOnCamera().
 */
#include <memory>
#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"

namespace app {

bool serveProtocol1(camera::CameraList& cameras, const Request& request) {
    if (request.commands.has(Command::Shutdown)) return false;

    std::lock_guard turn(camera::protocolTurnMutex());
    std::shared_ptr<camera::Camera> selected;
    {
        // Held only for the lookup. The shared pointer keeps the camera alive once the lock is
        // released, so the list is not blocked while commands run.
        std::lock_guard lock(camera::listMutex());
        if (camera::Camera* found = cameras.selectCamera(request.cameraId.value_or(""))) {
            selected = cameras.shareCamera(found->id);
        }
    }
    if (!selected) return true;

    camera::runOnCamera(*selected, [&request, c = selected.get()] {
        Job job{request, nullptr};
        auto runIfServed = [&](Command command) {
            const Route* route = findRoute(command, *c);
            // A missing route or a closed session skips the command silently. The session is
            // tested anew for each command, just before its route runs.
            if (route != nullptr && (!route->needsSession || c->device)) route->run(*c, job);
        };
        // disconnect wins over connect, and either ends the line.
        for (Command command : {Command::Disconnect, Command::Connect}) {
            if (request.commands.has(command)) {
                runIfServed(command);
                return;
            }
        }
        for (Command command :
             {Command::Trigger, Command::Describe, Command::DescribeShot, Command::Download, Command::Delete}) {
            if (request.commands.has(command)) runIfServed(command);
        }
    });
    return true;
}

}  // namespace app
