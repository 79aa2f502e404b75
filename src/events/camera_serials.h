// The serial numbers of the cameras known now, by camera id, for protocol 2's lines: every
// line about a camera carries its serial once it is known (events/event_writer.h adds it).
// Discovery tells of a serial when it attaches the camera (or the session when it read one),
// and forgets it once the camera's last lines are written. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace events {

// `owner` tells cameras that come and go under one id apart (camera::Camera::serial): a
// camera that comes back under the id of one still leaving has the id from then on.
void rememberSerial(std::string_view cameraId, std::string_view serial, std::uint64_t owner);
void forgetSerial(std::string_view cameraId, std::uint64_t owner);

// The serial of the camera the line body names with its camera_id member, as a JSON string
// literal; nothing when the body names no camera or its serial is not known.
std::optional<std::string> serialLiteralFor(std::string_view body);

}  // namespace events
