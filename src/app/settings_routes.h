// The routes of protocol 2's commands of a camera's settings and state: get_settings,
// set_setting, camera_info, list_pictures and focus. Each runs on the camera's worker with
// its session open, asks the camera's driver (or WPD) and writes the command's lines.
#pragma once

#include "app/routes.h"

namespace app {

// One settings line.
void getSettings(camera::Camera& camera, Job& job);
// setting_changed once the camera took the value, or setting_failed. A value the camera
// does not offer now is rejected as invalid_value, a setting it lacks as not_supported, and
// nothing is written to the camera then.
void setSetting(camera::Camera& camera, Job& job);
void cameraInfo(camera::Camera& camera, Job& job);
// One picture line per picture on the cards.
void listPictures(camera::Camera& camera, Job& job);
// focus_done; rejected as not_supported where the camera has no way to focus alone.
void focus(camera::Camera& camera, Job& job);

// The command is rejected as its camera decided when its turn came: command_rejected
// instead of command_done.
void rejectAtCamera(Job& job, events::lines::RejectReason reason);

}  // namespace app
