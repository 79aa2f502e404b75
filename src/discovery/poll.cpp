/*
 * Runs one driver poll on a camera, then either hands on the pictures it brought, in their order,
 * or tears the session down.
 */
#include "discovery/poll.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "liveview/live_view.h"
#include "pictures/pictures.h"
#include "session/session.h"

namespace discovery {

using camera::Operation;
using camera::PollResult;

void pollCamera(camera::Camera& camera) {
    if (!camera.device || !camera.driver->supports(Operation::Poll)) return;

    const PollResult result = camera.driver->poll(camera);
    // Tested before the status, so a busy answer never ends the session.
    if (result.busy) return;
    if (!result.status.succeeded()) {
        events::emitEvent(events::lines::pollError(camera.id, result.status.hr, result.status.responseCode()));
        // Cleared first, because a refresh pass reopens the session of a camera still wanted.
        camera.wantConnected = false;
        session::closeSession(camera);
        liveview::end(camera, "session_closed");
        pictures::sessionEnded(camera);
        events::emitEvent(events::lines::sessionClosed(camera.id));
        return;
    }
    for (const camera::Picture& picture : result.pictures) pictures::pictureAdded(camera, picture);
}

}  // namespace discovery
