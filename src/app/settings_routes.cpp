/*
 * Each route asks the driver, or objects::readWpdCameraInfo for the camera's information, and
 * turns the answer into emitted lines. A failed read or write ends the route at once with a
 * failure line. Refusals that depend on what the camera can do go through rejectAtCamera, which
 * needs the job for its completion and command text; routes that never refuse ignore the job.
 */
#include "app/settings_routes.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/camera_info.h"

namespace app {

namespace lines = events::lines;
using lines::RejectReason;

// Dismissing the completion keeps command_done from being written when its last holder lets go;
// protocol 1 has none, hence the null check.
void rejectAtCamera(Job& job, RejectReason reason) {
    if (job.completion) job.completion->dismiss();
    events::emitEvent(lines::commandRejected(job.request.commandText, reason));
}

void getSettings(camera::Camera& camera, Job&) {
    const camera::SettingsRead read = camera.driver->readSettings(camera);
    if (read.failure) {
        events::emitEvent(lines::commandFailed(camera.id, *read.failure));
        return;
    }
    events::emitEvent(lines::settingsList(camera.id, read.settings));
}

// Reads the settings afresh on each call, so the value is judged by what the camera offers at that
// moment. The request must carry a settingName, which is dereferenced without a check.
void setSetting(camera::Camera& camera, Job& job) {
    const settings::Name name = *job.request.settingName;
    const std::string& value = job.request.settingValue;
    const camera::SettingsRead read = camera.driver->readSettings(camera);
    if (read.failure) {
        events::emitEvent(lines::settingFailed(camera.id, name, value, *read.failure));
        return;
    }
    const settings::Setting* setting = settings::findSetting(read.settings, name);
    if (setting == nullptr) {
        rejectAtCamera(job, RejectReason::NotSupported);
        return;
    }
    if (!settings::offers(*setting, value)) {
        rejectAtCamera(job, RejectReason::InvalidValue);
        return;
    }
    const camera::SettingWrite write = camera.driver->writeSetting(camera, name, value);
    if (write.failure) {
        events::emitEvent(lines::settingFailed(camera.id, name, value, *write.failure));
        return;
    }
    // The line carries the value writeSetting returned, not the text the host sent.
    events::emitEvent(lines::settingChanged(camera.id, name, write.value));
}

void cameraInfo(camera::Camera& camera, Job&) {
    const objects::InfoRead read = objects::readWpdCameraInfo(camera);
    if (read.failure) {
        events::emitEvent(lines::commandFailed(camera.id, *read.failure));
        return;
    }
    events::emitEvent(lines::cameraInfo(camera.id, read.info));
}

void listPictures(camera::Camera& camera, Job&) {
    // Each picture's line is written from the driver's callback, so a listing that fails midway
    // may already have put out some pictures before its commandFailed line.
    const auto failure = camera.driver->listPictures(
        camera, [&](const settings::CardPicture& picture) { events::emitEvent(lines::picture(camera.id, picture)); });
    if (failure) events::emitEvent(lines::commandFailed(camera.id, *failure));
}

void focus(camera::Camera& camera, Job& job) {
    if (!camera.driver->canFocus(camera)) {
        rejectAtCamera(job, RejectReason::NotSupported);
        return;
    }
    const camera::FocusResult result = camera.driver->focus(camera);
    if (result.failure) {
        events::emitEvent(lines::commandFailed(camera.id, *result.failure));
        return;
    }
    // Missing focus is a result, not a failure: the line is written either way and inFocus tells
    // which.
    events::emitEvent(lines::focusDone(camera.id, result.inFocus));
}

}  // namespace app
