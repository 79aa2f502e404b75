#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"
#include "discovery/vendors.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/request_scope.h"

namespace app {
namespace {

using events::lines::RejectReason;

void reject(const Request& request, RejectReason reason) {
    events::emitEvent(events::lines::commandRejected(request.commandText, reason));
}

void listCameras(const discovery::CameraRegistry& registry) {
    for (const discovery::CameraRecord& record : registry) {
        events::emitEvent(events::lines::camera(record.id, record.name, discovery::classifyDevice(record.id).vendorId,
                                                static_cast<bool>(record.device), record.wantConnected));
    }
}

}  // namespace

bool serveProtocol2(discovery::CameraRegistry& registry, const Request& request) {
    if (request.blank) return true;
    const events::RequestScope scope(request.id);
    if (request.rejected) {
        reject(request, *request.rejected);
        return true;
    }
    const Command command = *request.command;
    if (command == Command::Shutdown) {
        CommandCompletion::start(request.commandText, request.id);  // done at once
        return false;
    }

    std::lock_guard lock(discovery::registryMutex());
    if (command == Command::List) {
        const auto completion = CommandCompletion::start(request.commandText, request.id);
        listCameras(registry);
        return true;
    }
    if (!request.cameraId) {
        reject(request, RejectReason::MissingCamera);
        return true;
    }
    discovery::CameraRecord* record = registry.findCamera(*request.cameraId);
    if (record == nullptr) {
        reject(request, RejectReason::UnknownCamera);
        return true;
    }
    const Route* route = findRoute(command, *record);
    if (route == nullptr) {
        reject(request, RejectReason::NotSupported);
        return true;
    }
    if (route->needsSession && !record->device) {
        reject(request, RejectReason::NoSession);
        return true;
    }
    Job job{request, CommandCompletion::start(request.commandText, request.id)};
    route->run(*record, job);
    return true;  // command_done follows unless the operation still holds the completion
}

}  // namespace app
