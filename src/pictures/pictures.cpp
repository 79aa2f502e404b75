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
    Settings settings;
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

// A capture on its way: its camera, what it was asked, and its completion until it ends.
// The camera is reached only on its own worker, where it is alive.
struct CaptureState {
    Camera* camera;
    std::string cameraId;
    CaptureRequest request;
};

// The picture downloaded to the capture's path and, unless kept, deleted from the camera.
void savePicture(Camera& camera, const CaptureState& state, const camera::Picture& picture) {
    // In a folder the bridge names the file, and never over another; a file path is the host's.
    const bool inFolder = objects::namesFolder(state.request.path);
    const camera::Destination to{objects::picturePath(state.request.path, picture.name), inFolder};
    const camera::Transfer transfer = camera.driver->fetch(camera, picture.itemId, to);
    if (transfer.failure) {
        events::emitEvent(
            lines::captureFailed(camera.id, CaptureStep::Download, picture.itemId, std::nullopt, *transfer.failure));
        return;
    }
    if (!state.request.keep && camera.driver->supports(Operation::Delete)) {
        if (const auto failure = camera.driver->erase(camera, picture.itemId)) {
            events::emitEvent(
                lines::captureFailed(camera.id, CaptureStep::Delete, picture.itemId, transfer.path, *failure));
            return;
        }
    }
    events::emitEvent(lines::pictureSaved(camera.id, picture.itemId, transfer.path, transfer.bytes));
}

// How the capture's wait ended: with its picture on the camera's worker, otherwise on the
// board's thread. Its closing line, then (as the state lets go of the completion) its
// command_done.
void finishCapture(const std::shared_ptr<CaptureState>& state, const WaitResult& result) {
    const events::RequestScope scope(state->request.requestId);
    const std::string& id = state->cameraId;
    switch (result.end) {
        case WaitEnd::Picture:
            if (!state->camera->device) {
                events::emitEvent(lines::captureFailed(id, CaptureStep::Download, result.picture.itemId, std::nullopt,
                                                       lines::failures::noSessionForDownload()));
            } else {
                savePicture(*state->camera, *state, result.picture);
            }
            break;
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

// The folder a capture's path saves in: the path when it names one, else the file's folder.
std::string folderOf(const std::string& path) {
    if (objects::namesFolder(path)) return path;
    const std::size_t cut = path.find_last_of(objects::kPathSeparators);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A picture the camera tells of nothing behind until it is downloaded (a Sony's shot in
// memory, handed out oldest first) is in the way of the captures waiting on it: it is
// downloaded into the folder of the capture that has waited longest, under a name of its own
// (picture_saved without id), so that the camera goes on to the next.
void clearTheWay(Camera& camera, CaptureBoard& running) {
    const std::optional<camera::Picture> inTheWay = camera.driver->pictureInTheWay();
    if (!inTheWay) return;
    const std::optional<std::string> folder = running.folderOfFirstWait(camera.serial);
    if (!folder) return;
    const events::RequestScope noRequest(std::nullopt);
    const camera::Destination to{objects::pictureInFolder(*folder, inTheWay->name), true};
    const camera::Transfer transfer = camera.driver->fetch(camera, inTheWay->itemId, to);
    if (transfer.failure) {
        events::emitEvent(lines::downloadFailed(camera.id, inTheWay->itemId, *transfer.failure));
        return;
    }
    events::emitEvent(lines::pictureSaved(camera.id, inTheWay->itemId, transfer.path, transfer.bytes));
}

// A tethered camera's picture into its folder.
void saveTethered(Camera& camera, const camera::Picture& picture) {
    const camera::Tethering tether = camera.tethering();
    if (!camera.device || tether.folder.empty()) return;
    const camera::Destination to{objects::pictureInFolder(tether.folder, picture.name), true};
    const camera::Transfer transfer = camera.driver->fetch(camera, picture.itemId, to);
    if (transfer.failure) {
        events::emitEvent(lines::downloadFailed(camera.id, picture.itemId, *transfer.failure));
        return;
    }
    events::emitEvent(lines::pictureSaved(camera.id, picture.itemId, transfer.path, transfer.bytes));
    if (tether.autoDelete && camera.driver->supports(Operation::Delete)) {
        if (const auto failure = camera.driver->erase(camera, picture.itemId)) {
            events::emitEvent(lines::deleteFailed(camera.id, picture.itemId, *failure));
        }
    }
}

}  // namespace

void start(Settings settings) {
    std::lock_guard lock(service().mutex);
    service().board = std::make_shared<CaptureBoard>();
    service().settings = settings;
}

void stop() {
    std::shared_ptr<CaptureBoard> running = board();
    if (running) running->stop();
    std::lock_guard lock(service().mutex);
    service().board.reset();
}

void pictureAdded(Camera& camera, const camera::Picture& picture) {
    events::emitEvent(lines::pictureAdded(camera.id, picture.itemId, picture.name, picture.size));
    const std::shared_ptr<CaptureBoard> running = board();
    if (!running) return;
    const std::optional<std::uint64_t> release = camera.releases.match(
        picture, camera::Releases::Clock::now(), [&](std::uint64_t r) { return running->waitsFor(camera.serial, r); });
    if (release) {
        if (const std::function<void()> finish = running->offer(camera.serial, *release, picture)) {
            finish();
            return;
        }
    }
    saveTethered(camera, picture);
    clearTheWay(camera, *running);
}

void released(Camera& camera) {
    if (board()) camera.releases.add();
}

void sessionEnded(Camera& camera) {
    camera.releases.clear();
    if (const std::shared_ptr<CaptureBoard> running = board()) running->sessionEnded(camera.serial);
}

std::chrono::milliseconds pollEvery(const Camera& camera) {
    std::chrono::milliseconds every;
    std::shared_ptr<CaptureBoard> running;
    {
        std::lock_guard lock(service().mutex);
        running = service().board;
        every = service().settings.capturePoll;
    }
    if (!running || every.count() <= 0 || running->waitingOn(camera.serial) == 0) return std::chrono::milliseconds(0);
    return every;
}

void capture(Camera& camera, CaptureRequest request) {
    if (request.focus) {
        const camera::FocusResult focus = camera.driver->focus(camera);
        if (!focus.failure) events::emitEvent(lines::focusDone(camera.id, focus.inFocus));
        if (focus.failure || !focus.inFocus) {
            events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Focus, std::nullopt, std::nullopt,
                                                   focus.failure.value_or(lines::failures::notInFocus())));
            return;
        }
    }
    if (const auto failure = camera.driver->trigger(camera)) {
        events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Trigger, std::nullopt, std::nullopt, *failure));
        return;
    }
    auto state = std::make_shared<CaptureState>(CaptureState{&camera, camera.id, std::move(request)});
    const auto deadline = CaptureBoard::Clock::now() + state->request.timeout;
    const std::shared_ptr<CaptureBoard> running = board();
    const std::uint64_t release = camera.releases.add();
    if (!running || !running->wait(camera.serial, release, deadline, folderOf(state->request.path),
                                   [state](const WaitResult& r) { finishCapture(state, r); })) {
        events::emitEvent(lines::captureFailed(camera.id, CaptureStep::Wait, std::nullopt, std::nullopt,
                                               lines::failures::shutDownBeforePicture()));
        return;
    }
    clearTheWay(camera, *running);
}

}  // namespace pictures
