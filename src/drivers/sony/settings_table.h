// A Sony body's properties of the settings and the texts of their codes: the one table of
// Sony's encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/names.h"

namespace drivers {

std::uint16_t sonyProperty(settings::Name name);
std::optional<settings::Name> sonySetting(std::uint16_t property);

// The text of a code; one the table has no text for is shown as the code itself
// ("0x8031"), so that it can still be chosen.
std::optional<std::string> sonyText(settings::Name name, std::int64_t code);

// The standard f-numbers in thirds of a stop, from `low` to `high` (in hundredths, as the
// camera encodes them), for a camera that gives its f-number as a range.
std::vector<std::int64_t> sonyApertureStops(std::int64_t low, std::int64_t high);

}  // namespace drivers
