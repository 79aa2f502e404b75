/*
 * Emits the caller's finished line unchanged in every protocol, and protocol 2 adds a second line
 * built from the camera's id.
 */
#include "drivers/shutter_released.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"

namespace drivers {

void reportShutterReleased(const camera::Camera& camera, const std::string& releasedLine) {
    events::emitEvent(releasedLine);
    if (events::outputOptions().protocol == 2) events::emitEvent(events::lines::shutterReleased(camera.id));
}

}  // namespace drivers
