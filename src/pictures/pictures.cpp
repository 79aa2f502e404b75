#include "pictures/pictures.h"

#include <mutex>
#include <utility>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/request_scope.h"
#include "objects/picture_path.h"
#include "pictures/capture_board.h"

namespace pictures {
namespace {

namespace lines = events::lines;
using camera::Camera;
using camera::Operation;
using lines::CaptureStep;

struct Service {
    std::mutex mutex;
    std::shared_ptr<CaptureBoard> board;
    camera::CameraList* cameras = nullptr;
};

Service& service() {
    static Service instance;
    return instance;
}

// The board of the run, held while it is used; null outside a run.
std::shared_ptr<CaptureBoard> board() {
    std::lock_guard lock(service().mutex);
    return service().board;
}

camera::CameraList* cameraList() {
    std::lock_guard lock(service().mutex);
    return service().cameras;
}

// A capture on its way: what it was asked, and its completion until it ends.
struct CaptureState {
    std::string cameraId;
    CaptureRequest request;
};

// The picture downloaded to the capture's path and, unless kept, deleted from the camera.
void savePicture(Camera& camera, const CaptureState& state, const camera::Picture& picture) {
    const std::string target = objects::picturePath(state.request.path, picture.name);
    const camera::Transfer transfer = camera.driver->fetch(camera, picture.itemId, target);
    if (transfer.failure) {
        events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Download, picture.itemId, std::nullopt,
                                               *transfer.failure));
        return;
    }
    if (!state.request.keep && camera.driver->supports(Operation::Delete)) {
        if (const auto failure = camera.driver->erase(camera, picture.itemId)) {
            events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Delete, picture.itemId, target, *failure));
            return;
        }
    }
    events::emitEvent(lines::pictureSaved(camera.id, picture.itemId, target, transfer.bytes));
}

// How the capture's wait ended, on the board's thread: its closing line, then (as the state
// lets go of the completion, still under the list lock) its command_done.
void finishCapture(std::shared_ptr<CaptureState> state, const WaitResult& result) {
    const events::RequestScope scope(state->request.requestId);
    std::lock_guard lock(camera::listMutex());
    const std::string& id = state->cameraId;
    switch (result.end) {
        case WaitEnd::Picture: {
            camera::CameraList* cameras = cameraList();
            Camera* camera = cameras != nullptr ? cameras->findCamera(id) : nullptr;
            if (camera == nullptr || !camera->device) {
                events::emitEvent(lines::captureFailed(id, CaptureStep::Download, result.picture.itemId, std::nullopt,
                                                       lines::failures::noSessionForDownload()));
            } else {
                savePicture(*camera, *state, result.picture);
            }
            break;
        }
        case WaitEnd::TimedOut:
            events::emitEvent(lines::captureFailed(
                id, CaptureStep::Wait, std::nullopt, std::nullopt,
                lines::failures::noPictureWithin(static_cast<std::uint64_t>(state->request.timeout.count()))));
            break;
        case WaitEnd::SessionEnded:
            events::emitEvent(lines::captureFailed(id, CaptureStep::Wait, std::nullopt, std::nullopt,
                                                   lines::failures::sessionEndedBeforePicture()));
            break;
        case WaitEnd::ShutDown:
            events::emitEvent(lines::captureFailed(id, CaptureStep::Wait, std::nullopt, std::nullopt,
                                                   lines::failures::shutDownBeforePicture()));
            break;
    }
    state->request.completion.reset();
}

// A tethered camera's picture into its folder, on the board's thread.
void saveTethered(const std::string& cameraId, const camera::Picture& picture) {
    std::lock_guard lock(camera::listMutex());
    camera::CameraList* cameras = cameraList();
    Camera* camera = cameras != nullptr ? cameras->findCamera(cameraId) : nullptr;
    if (camera == nullptr || !camera->device || camera->autoDownload.empty()) return;
    const std::string target = objects::pictureInFolder(camera->autoDownload, picture.name);
    const camera::Transfer transfer = camera->driver->fetch(*camera, picture.itemId, target);
    if (transfer.failure) {
        events::emitEvent(lines::downloadFailed(camera->id, picture.itemId, *transfer.failure));
        return;
    }
    events::emitEvent(lines::pictureSaved(camera->id, picture.itemId, target, transfer.bytes));
    if (camera->autoDelete && camera->driver->supports(Operation::Delete)) {
        if (const auto failure = camera->driver->erase(*camera, picture.itemId)) {
            events::emitEvent(lines::deleteFailed(camera->id, picture.itemId, *failure));
        }
    }
}

}  // namespace

void start(camera::CameraList& cameras) {
    std::lock_guard lock(service().mutex);
    service().board = std::make_shared<CaptureBoard>();
    service().cameras = &cameras;
}

void stop() {
    std::shared_ptr<CaptureBoard> running = board();
    if (running) running->stop();
    std::lock_guard lock(service().mutex);
    service().board.reset();
    service().cameras = nullptr;
}

void pictureAdded(Camera& camera, const camera::Picture& picture) {
    events::emitEvent(lines::pictureAdded(camera.id, picture.itemId, picture.name, picture.size));
    const std::shared_ptr<CaptureBoard> running = board();
    if (!running || running->offer(camera.id, picture)) return;
    if (camera.autoDownload.empty()) return;
    running->post([cameraId = camera.id, picture] { saveTethered(cameraId, picture); });
}

void endWaitsWithoutSession(const camera::CameraList& cameras) {
    const std::shared_ptr<CaptureBoard> running = board();
    if (!running) return;
    running->endWaitsWhere([&](const std::string& cameraId) {
        const Camera* camera = cameras.findCamera(cameraId);
        return camera == nullptr || !camera->device;
    });
}

void capture(Camera& camera, CaptureRequest request) {
    if (const auto failure = camera.driver->trigger(camera)) {
        events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Trigger, std::nullopt, std::nullopt, *failure));
        return;
    }
    auto state = std::make_shared<CaptureState>(CaptureState{camera.id, std::move(request)});
    const auto deadline = CaptureBoard::Clock::now() + state->request.timeout;
    const std::shared_ptr<CaptureBoard> running = board();
    if (!running || !running->wait(camera.id, deadline, [state](const WaitResult& r) { finishCapture(state, r); })) {
        events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Wait, std::nullopt, std::nullopt,
                                               lines::failures::shutDownBeforePicture()));
    }
}

}  // namespace pictures
