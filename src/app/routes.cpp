#include "app/routes.h"

#include "app/settings_routes.h"
#include "events/output_options.h"
#include "liveview/live_view.h"
#include "pictures/pictures.h"
#include "session/session.h"

namespace app {
namespace {

using camera::Camera;
using camera::Operation;

// Protocol 2's connect sets the camera's tethering as the line asks (none when it does not).
void connect(Camera& c, Job& j) {
    if (events::outputOptions().protocol == 2) {
        c.setTethering({j.request.autoDownload.value_or(""), j.request.autoDelete});
    }
    session::connectCamera(c);
}

// A released shutter is a release the camera's next picture may belong to.
void trigger(Camera& c, Job&) {
    if (!c.driver->trigger(c)) pictures::released(c);
}

// Its live view and the captures waiting on the camera end with its session.
void disconnect(Camera& c, Job&) {
    liveview::end(c, "session_closed");
    session::disconnectCamera(c);
    pictures::sessionEnded(c);
}

void liveViewStart(Camera& c, Job& j) {
    liveview::begin(c, {static_cast<int>(j.request.fps.value_or(liveview::kDefaultFps)), j.request.path});
}

// A capture that is to focus first needs a camera that can.
void capture(Camera& c, Job& j) {
    if (j.request.focus && !c.driver->canFocus(c)) {
        rejectAtCamera(j, events::lines::RejectReason::NotSupported);
        return;
    }
    pictures::CaptureRequest request;
    request.focus = j.request.focus;
    request.path = j.request.path;
    request.keep = j.request.keep;
    if (j.request.timeoutMs) request.timeout = std::chrono::milliseconds(*j.request.timeoutMs);
    request.requestId = j.request.id;
    request.completion = j.completion;
    pictures::capture(c, std::move(request));
}

const Route kRoutes[] = {
    {Command::Disconnect, std::nullopt, false, disconnect},
    {Command::Connect, std::nullopt, false, connect},
    {Command::Trigger, Operation::Trigger, true, trigger},
    {Command::Capture, Operation::Trigger, true, capture},
    {Command::Describe, Operation::Describe, true, [](Camera& c, Job& j) { c.driver->describe(c, j.request.itemId); }},
    {Command::DescribeShot, Operation::DescribeShot, true, [](Camera& c, Job&) { c.driver->describeShot(c); }},
    {Command::Download, Operation::Download, true,
     [](Camera& c, Job& j) { c.driver->download(c, j.request.itemId, j.request.path); }},
    {Command::Delete, Operation::Delete, true, [](Camera& c, Job& j) { c.driver->remove(c, j.request.itemId); }},
    {Command::LiveViewStart, Operation::LiveView, true, liveViewStart},
    {Command::LiveViewStop, Operation::LiveView, true, [](Camera& c, Job&) { liveview::end(c, "host"); }},
    {Command::GetSettings, Operation::Settings, true, getSettings},
    {Command::SetSetting, Operation::Settings, true, setSetting},
    {Command::CameraInfo, std::nullopt, true, cameraInfo},
    {Command::ListPictures, Operation::ListPictures, true, listPictures},
    {Command::Focus, Operation::Focus, true, focus},
};

}  // namespace

const Route* findRoute(Command command, const Camera& target) {
    for (const Route& route : kRoutes) {
        if (route.command != command) continue;
        if (route.operation && !target.driver->supports(*route.operation)) return nullptr;
        return &route;
    }
    return nullptr;
}

}  // namespace app
