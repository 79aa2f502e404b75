#include <memory>
#include <mutex>

#include "app/dispatch.h"
#include "app/routes.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/request_scope.h"

namespace app {
namespace {

using events::lines::RejectReason;

void reject(const Request& request, RejectReason reason) {
    events::emitEvent(events::lines::commandRejected(request.commandText, reason));
}

// What the list holds now; the cameras' workers are not asked.
void listCameras(const camera::CameraList& cameras) {
    std::lock_guard lock(camera::listMutex());
    for (const camera::Camera& known : cameras) {
        events::emitEvent(
            events::lines::camera(known.id, known.name, known.vendorId, known.sessionOpen, known.wantConnected));
    }
}

// On the camera's worker: what depends on the camera's state is checked as the command's
// turn comes (a command after a disconnect finds the session closed), then the route runs.
void serveOnCamera(camera::Camera& camera, const Request& request, const Route& route) {
    const events::RequestScope scope(request.id);
    if (camera.departed) {
        reject(request, RejectReason::UnknownCamera);
        return;
    }
    if (route.needsSession && !camera.device) {
        reject(request, RejectReason::NoSession);
        return;
    }
    Job job{request, CommandCompletion::start(request.commandText, request.id)};
    route.run(camera, job);
    // command_done follows unless the operation still holds the completion
}

}  // namespace

bool serveProtocol2(camera::CameraList& cameras, const Request& request,
                    std::shared_ptr<CommandCompletion>& shutdownDone) {
    if (request.blank) return true;
    const events::RequestScope scope(request.id);
    if (request.rejected) {
        reject(request, *request.rejected);
        return true;
    }
    const Command command = *request.command;
    if (command == Command::Shutdown) {
        shutdownDone = CommandCompletion::start(request.commandText, request.id);
        return false;
    }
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
    std::shared_ptr<camera::Camera> named;
    {
        std::lock_guard lock(camera::listMutex());
        named = cameras.shareCamera(*request.cameraId);
    }
    if (!named) {
        reject(request, RejectReason::UnknownCamera);
        return true;
    }
    const Route* route = findRoute(command, *named);
    if (route == nullptr) {
        reject(request, RejectReason::NotSupported);
        return true;
    }
    auto serve = [c = named.get(), request, route] { serveOnCamera(*c, request, *route); };
    const bool handed = named->worker ? named->worker->post(serve) : (serve(), true);
    // A camera whose worker takes no more has left.
    if (!handed) reject(request, RejectReason::UnknownCamera);
    return true;
}

}  // namespace app
