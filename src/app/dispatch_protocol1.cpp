#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"

namespace app {

bool serveProtocol1(camera::CameraList& cameras, const Request& request) {
    if (request.commands.has(Command::Shutdown)) return false;

    std::lock_guard lock(camera::listMutex());
    camera::Camera* selected = cameras.selectCamera(request.cameraId.value_or(""));
    if (selected == nullptr) return true;

    Job job{request, nullptr};
    auto runIfServed = [&](Command command) {
        const Route* route = findRoute(command, *selected);
        if (route != nullptr && (!route->needsSession || selected->device)) route->run(*selected, job);
    };
    // disconnect wins over connect, and either ends the line.
    for (Command command : {Command::Disconnect, Command::Connect}) {
        if (request.commands.has(command)) {
            runIfServed(command);
            return true;
        }
    }
    for (Command command :
         {Command::Trigger, Command::Describe, Command::DescribeShot, Command::Download, Command::Delete}) {
        if (request.commands.has(command)) runIfServed(command);
    }
    return true;
}

}  // namespace app
