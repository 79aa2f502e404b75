// An EOS body's settings: known from the records of its event poll (every value and allowed
// list in the first one after the event mode is set, changes in later ones), written with
// SetDevicePropValueEx, and taken once the camera's next records say so.
#pragma once

#include <string_view>

#include "camera/camera.h"
#include "drivers/canon/canon_events.h"
#include "drivers/known_settings.h"

namespace drivers {

// What the camera's records told so far; when they told nothing yet, the camera is polled
// until it has nothing more to tell.
camera::SettingsRead readCanonSettings(camera::Camera& camera, CanonEvents& events, const KnownSettings& known);

// SetDevicePropValueEx, then polls until the camera reports the property with the new value.
camera::SettingWrite writeCanonSetting(camera::Camera& camera, CanonEvents& events, KnownSettings& known,
                                       settings::Name name, std::string_view value);

}  // namespace drivers
