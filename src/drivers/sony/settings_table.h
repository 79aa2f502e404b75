// A Sony body's properties of the settings and the texts of their codes: the one table of
// Sony's encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/names.h"

namespace drivers {

std::uint16_t sonyProperty(settings::Name name);
std::optional<settings::Name> sonySetting(std::uint16_t property);

std::optional<std::string> sonyText(settings::Name name, std::int64_t code);

}  // namespace drivers
