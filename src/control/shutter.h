// Shutter release, one variant per kind of camera. Each writes one line: a message when the
// shutter was released (in protocol 2 followed by shutter_released), an error otherwise.
#pragma once

#include "discovery/registry.h"

namespace control {

// The Canon remote release pair.
void triggerCanon(discovery::CameraRecord& record);
// The Sony AutoFocus and Capture controls, down and up again, with the camera's pauses.
void triggerSony(discovery::CameraRecord& record);
// Standard PTP InitiateCapture, for every other camera.
void triggerStandardPtp(discovery::CameraRecord& record);

}  // namespace control
