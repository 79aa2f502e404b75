#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/request_scope.h"
#include "pictures/pictures.h"

namespace app {
namespace {

using events::lines::RejectReason;

void reject(const Request& request, RejectReason reason) {
    events::emitEvent(events::lines::commandRejected(request.commandText, reason));
}

void listCameras(const camera::CameraList& cameras) {
    for (const camera::Camera& known : cameras) {
        events::emitEvent(events::lines::camera(known.id, known.name, known.vendorId, static_cast<bool>(known.device),
                                                known.wantConnected));
    }
}

}  // namespace

bool serveProtocol2(camera::CameraList& cameras, const Request& request) {
    if (request.blank) return true;
    const events::RequestScope scope(request.id);
    if (request.rejected) {
        reject(request, *request.rejected);
        return true;
    }
    const Command command = *request.command;
    if (command == Command::Shutdown) {
        pictures::stop();  // captures still waiting end first
        CommandCompletion::start(request.commandText, request.id);  // done at once
        return false;
    }

    std::lock_guard lock(camera::listMutex());
    if (command == Command::List) {
        const auto completion = CommandCompletion::start(request.commandText, request.id);
        listCameras(cameras);
        return true;
    }
    if (!request.cameraId) {
        reject(request, RejectReason::MissingCamera);
        return true;
    }
    if (command == Command::Capture && request.path.empty()) {
        reject(request, RejectReason::MissingPath);
        return true;
    }
    camera::Camera* named = cameras.findCamera(*request.cameraId);
    if (named == nullptr) {
        reject(request, RejectReason::UnknownCamera);
        return true;
    }
    const Route* route = findRoute(command, *named);
    if (route == nullptr) {
        reject(request, RejectReason::NotSupported);
        return true;
    }
    if (route->needsSession && !named->device) {
        reject(request, RejectReason::NoSession);
        return true;
    }
    Job job{request, CommandCompletion::start(request.commandText, request.id)};
    route->run(*named, job);
    return true;  // command_done follows unless the operation still holds the completion
}

}  // namespace app
