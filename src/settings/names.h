// The settings a host reads and sets on any camera, whatever its maker: their names on the
// wire, in the order a settings line lists them.
#pragma once

#include <optional>
#include <string_view>

namespace settings {

enum class Name { Iso, Aperture, ShutterSpeed, ExposureCompensation, WhiteBalance };

inline constexpr Name kNames[] = {Name::Iso, Name::Aperture, Name::ShutterSpeed, Name::ExposureCompensation,
                                  Name::WhiteBalance};

// "iso", "aperture", "shutter_speed", "exposure_compensation", "white_balance".
std::string_view wireName(Name name);
// The setting of that wire name (exact, case-sensitive), or nothing.
std::optional<Name> nameNamed(std::string_view text);

}  // namespace settings
