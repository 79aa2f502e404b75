#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"

namespace app {

bool serveProtocol1(discovery::CameraRegistry& registry, const Request& request) {
    if (request.commands.has(Command::Shutdown)) return false;

    std::lock_guard lock(discovery::registryMutex());
    discovery::CameraRecord* record = registry.selectCamera(request.cameraId.value_or(""));
    if (record == nullptr) return true;

    Job job{request, nullptr};
    auto runIfServed = [&](Command command) {
        const Route* route = findRoute(command, *record);
        if (route != nullptr && (!route->needsSession || record->device)) route->run(*record, job);
    };
    // disconnect wins over connect, and either ends the line.
    for (Command command : {Command::Disconnect, Command::Connect}) {
        if (request.commands.has(command)) {
            runIfServed(command);
            return true;
        }
    }
    for (Command command :
         {Command::Trigger, Command::Describe, Command::SonyDescribe, Command::Download, Command::Delete}) {
        if (request.commands.has(command)) runIfServed(command);
    }
    return true;
}

}  // namespace app
