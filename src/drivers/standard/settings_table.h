// The standard device properties of the settings (and a vendor extension's white balance
// codes), and their texts: the one table of the standard's encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/names.h"

namespace drivers {

// The standard device property that holds the setting.
std::uint16_t standardProperty(settings::Name name);
// The setting a standard device property holds, if any.
std::optional<settings::Name> standardSetting(std::uint16_t property);

// Whose codes a camera's standard device properties may hold besides the standard's.
enum class VendorCodes { None, Nikon };

// The text of a code of the setting, for a camera with these vendor codes; nothing for a
// code that has none (a white balance of a vendor the table does not know, Nikon's "Time").
std::optional<std::string> standardText(settings::Name name, std::int64_t code, VendorCodes vendor);

}  // namespace drivers
